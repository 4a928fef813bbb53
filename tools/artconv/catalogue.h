// The four arrays the system declares, and the pictures that fill them in order.
#pragma once

#include <string>
#include <vector>

#include "assets/assets.h"

namespace artconv {

struct Group {
    const char* array;  // the array's name in assets.h
    int height, width;
    std::vector<const char*> elements;  // in index order
};

inline const std::vector<Group>& catalogue() {
    static const std::vector<Group> groups = {
        {"Banner", BannerHeight, BannerWidth,
         {"TitleLogo", "OptionsBanner", "HiscoresBanner", "HelpBanner", "GameOverBanner"}},
        {"Backdrop", BackdropHeight, BackdropWidth, {"TitleBackdrop", "MenuBackdrop", "HorizonBackdrop"}},
        {"UfoSprite", UfoHeight, UfoWidth, {"UfoSprite"}},
        {"PlayerSprites", PlayerHeight, PlayerWidth, {"ShipLevel", "ShipBankLeft", "ShipBankRight"}},
    };
    return groups;
}

// The group a picture belongs to, or null for a name the catalogue lacks.
inline const Group* groupOf(const std::string& name) {
    for (const Group& group : catalogue())
        for (const char* element : group.elements)
            if (name == element) return &group;
    return nullptr;
}

}  // namespace artconv
