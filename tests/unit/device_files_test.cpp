// The device's files: the operations the record file relies on, the handle of
// a failed open, and the atomic commit of a file written through mode 8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/disk.h"
#include "store/settings.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class DeviceFiles : public ::testing::Test {
protected:
    test::Workspace ws;
    std::vector<std::string> filesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

void writeAt(HostFile f, uint32_t offset, const Bytes& bytes) {
    hostFileSeek(f, offset, 0);
    hostFileWrite(f, uint32_t(bytes.size()), bytes.data());
}

TEST_F(DeviceFiles, SizeOfAMissingFileOrAFolderIsZero) {
    device::Device dev(ws.options());
    EXPECT_EQ(hostFileSize((ws.path() / "missing").c_str()), 0u);
    EXPECT_EQ(hostFileSize(ws.path().c_str()), 0u);
    EXPECT_EQ(hostFileSize(nullptr), 0u);
    test::writeBytes(ws.path() / "seven", Bytes(7, 1));
    EXPECT_EQ(hostFileSize((ws.path() / "seven").c_str()), 7u);
}

TEST_F(DeviceFiles, WriteModeKeepsContentsWritesAnywhereAndExtends) {
    device::Device dev(ws.options());
    const fs::path path = ws.path() / "data";
    test::writeBytes(path, {1, 2, 3, 4});
    HostFile f = hostFileOpen(path.c_str(), HostFileWrite);
    writeAt(f, 1, {9});
    writeAt(f, 6, {7, 7});  // past the end: the gap is filled with zeros
    // Reading through a write handle sees the pending contents.
    uint8_t got[8] = {};
    hostFileSeek(f, 0, 0);
    EXPECT_EQ(hostFileRead(f, 8, got), 8);
    EXPECT_EQ(Bytes(got, got + 8), (Bytes{1, 9, 3, 4, 0, 0, 7, 7}));
    // Nothing reaches the disk before the close.
    EXPECT_EQ(test::readBytes(path), (Bytes{1, 2, 3, 4}));
    hostFileClose(f);
    EXPECT_EQ(test::readBytes(path), (Bytes{1, 9, 3, 4, 0, 0, 7, 7}));
    EXPECT_EQ(filesIn(ws.path()), std::vector<std::string>{"data"});
}

TEST_F(DeviceFiles, WriteModeCreatesTheFileAndItsFolders) {
    device::Device dev(ws.options());
    const fs::path path = ws.path() / "a" / "b" / "settings";
    HostFile f = hostFileOpen(path.c_str(), HostFileWrite);
    writeAt(f, 0, {5, 6});
    hostFileClose(f);
    EXPECT_EQ(test::readBytes(path), (Bytes{5, 6}));
    EXPECT_TRUE(dev.fileProblems().empty());
}

TEST_F(DeviceFiles, ReadsAdvanceAndLeaveTheRestOfTheBufferAlone) {
    device::Device dev(ws.options());
    const fs::path path = ws.path() / "data";
    test::writeBytes(path, {1, 2, 3, 4, 5});
    HostFile f = hostFileOpen(path.c_str(), HostFileRead);
    uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    hostFileSeek(f, 1, 0);
    EXPECT_EQ(hostFileRead(f, 2, buffer), 2);
    EXPECT_EQ(hostFileRead(f, 4, buffer + 2), 2);  // only two bytes are left
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{2, 3, 4, 5}));
    hostFileSeek(f, 99, 0);
    EXPECT_EQ(hostFileRead(f, 4, buffer), 0);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{2, 3, 4, 5}));
    // A read handle drops writes and commits nothing.
    writeAt(f, 0, {9, 9});
    hostFileClose(f);
    EXPECT_EQ(test::readBytes(path), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(DeviceFiles, AFailedOpenReadsNothingDropsWritesAndNeverCrashes) {
    device::Device dev(ws.options());
    fs::create_directories(ws.path() / "folder");
    const std::string missing = (ws.path() / "missing").string();
    const std::string folder = (ws.path() / "folder").string();
    struct Case {
        const char* path;
        int32_t mode;
    };
    const Case cases[] = {
        {missing.c_str(), HostFileRead}, {folder.c_str(), HostFileRead}, {folder.c_str(), HostFileWrite},
        {missing.c_str(), 2},            {nullptr, HostFileWrite},       {"", HostFileWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " mode " + std::to_string(c.mode));
        HostFile f = hostFileOpen(c.path, c.mode);
        uint8_t buffer[4] = {1, 2, 3, 4};
        hostFileSeek(f, 0, 0);
        EXPECT_EQ(hostFileRead(f, 4, buffer), 0);
        EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
        EXPECT_EQ(hostFileWrite(f, 4, buffer), 0);
        hostFileClose(f);
        hostFileClose(f);  // twice, and handles never issued, do nothing
    }
    hostFileClose(12345);
    EXPECT_EQ(hostFileRead(12345, 4, nullptr), 0);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(filesIn(ws.path()), std::vector<std::string>{"folder"});
}

TEST_F(DeviceFiles, SavingKeepsTheFilesPermissionsAndLinks) {
    device::Device dev(ws.options());
    const fs::path target = ws.path() / "real";
    const fs::path link = ws.path() / "link";
    test::writeBytes(target, {1});
    ::chmod(target.c_str(), 0640);
    fs::create_symlink(target, link);
    HostFile f = hostFileOpen(link.c_str(), HostFileWrite);
    writeAt(f, 0, {2});
    hostFileClose(f);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readBytes(target), Bytes{2});
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Every step of a commit made to fail, or to die on the spot: the target holds
// the old contents whole (or, once the rename happened, the new ones), a
// failed save leaves no temporary file, and each one that died leaves its own,
// which the next save that succeeds takes away.
TEST_F(DeviceFiles, ASaveCutOffAnywhereLeavesTheOldFileOrTheNewOneWhole) {
    const Bytes before(40, 0xAA), after(40, 0x55);
    const fs::path path = ws.path() / "settings";
    const device::CommitStep steps[] = {device::CommitStep::CreateFolders,  device::CommitStep::CreateTemporary,
                                        device::CommitStep::WriteTemporary, device::CommitStep::SyncTemporary,
                                        device::CommitStep::Rename,         device::CommitStep::SyncFolder};
    for (device::FaultAction action : {device::FaultAction::Fail, device::FaultAction::Crash}) {
        for (device::CommitStep step : steps) {
            SCOPED_TRACE("step " + std::to_string(int(step)) + " action " + std::to_string(int(action)));
            test::writeBytes(path, before);
            device::Options options = ws.options();
            options.fileFaults.atStep = [&](device::CommitStep at, const fs::path& target) {
                EXPECT_EQ(target, path);
                return at == step ? action : device::FaultAction::Proceed;
            };
            device::Device dev(options);
            for (int attempt = 0; attempt < 3; ++attempt) {
                HostFile f = hostFileOpen(path.c_str(), HostFileWrite);
                writeAt(f, 0, after);
                hostFileClose(f);
            }
            const bool renamed = step == device::CommitStep::SyncFolder;
            EXPECT_EQ(test::readBytes(path), renamed ? after : before);
            EXPECT_EQ(dev.fileProblems().empty(), renamed);
            const bool strayTemporary = action == device::FaultAction::Crash && !renamed &&
                                        step != device::CommitStep::CreateFolders &&
                                        step != device::CommitStep::CreateTemporary;
            // Each save that died leaves its own temporary file.
            const auto files = filesIn(ws.path());
            ASSERT_EQ(files.size(), strayTemporary ? 4u : 1u);
            EXPECT_EQ(files.front(), "settings");
            for (std::size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(files[i].starts_with("settings.saving-")) << files[i];

            device::Device healthy(ws.options());
            HostFile f = hostFileOpen(path.c_str(), HostFileWrite);
            writeAt(f, 0, {1});
            hostFileClose(f);
            Bytes expectedBytes = renamed ? after : before;
            expectedBytes[0] = 1;
            EXPECT_EQ(test::readBytes(path), expectedBytes);
            EXPECT_EQ(filesIn(ws.path()), std::vector<std::string>{"settings"});
        }
    }
}

// The same through the system: a shut-down whose save dies midway keeps the
// settings of the run before.
TEST_F(DeviceFiles, TheSystemsSettingsSurviveACutOffSave) {
    {
        device::Device dev(ws.options());
        dev.boot();
        dev.teardown();
    }
    const Bytes first = test::readBytes(ws.settings());
    ASSERT_EQ(first.size(), 28u);
    device::Options options = ws.options();
    options.fileFaults.atStep = [](device::CommitStep step, const fs::path&) {
        return step == device::CommitStep::WriteTemporary ? device::FaultAction::Crash : device::FaultAction::Proceed;
    };
    device::Device dev(options);
    dev.boot();
    noteEnteredScore(4242);
    dev.teardown();
    EXPECT_EQ(test::readBytes(ws.settings()), first);
    ASSERT_EQ(dev.fileProblems().size(), 1u);
    EXPECT_NE(dev.fileProblems()[0].find("cut off"), std::string::npos);
}

}  // namespace

namespace {

// Things an attacker (or a crash) may leave at the names a save uses.
enum class Planted { LinkToVictim, Fifo, ReadOnlyStray };

void plant(Planted kind, const fs::path& at, const fs::path& victim) {
    switch (kind) {
    case Planted::LinkToVictim: fs::create_symlink(victim, at); break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Planted::ReadOnlyStray:
        test::writeBytes(at, {9, 9, 9});
        ::chmod(at.c_str(), 0444);
        break;
    }
}

}  // namespace

// A link, a FIFO or a read-only file at every temporary name a save tries
// first, and at the name older versions used: the save never follows, opens
// or waits on them, writes the settings whole, and clears only read-only
// strays of its own naming.
TEST_F(DeviceFiles, ThingsPlantedAtTheTemporaryNamesNeitherCatchNorBlockTheSave) {
    const fs::path settings = ws.settings(), victim = ws.path() / "victim";
    for (Planted kind : {Planted::LinkToVictim, Planted::Fifo, Planted::ReadOnlyStray}) {
        SCOPED_TRACE(int(kind));
        for (const auto& name : filesIn(ws.path())) fs::remove(ws.path() / name);
        test::writeBytes(victim, {7, 7, 7});
        test::writeBytes(settings, Bytes(28, 0xAA));
        std::vector<fs::path> planted = {fs::path(settings) += ".saving"};
        for (unsigned attempt = 0; attempt < 5; ++attempt) planted.push_back(device::temporaryFor(settings, attempt));
        for (const auto& at : planted) plant(kind, at, victim);
        device::Device dev(ws.options());
        for (uint8_t round = 1; round <= 3; ++round) {
            HostFile f = hostFileOpen(settings.c_str(), HostFileWrite);
            writeAt(f, 0, Bytes(28, round));
            hostFileClose(f);
            EXPECT_EQ(test::readBytes(settings), Bytes(28, round));
        }
        EXPECT_TRUE(dev.fileProblems().empty()) << dev.fileProblems().front();
        EXPECT_FALSE(fs::is_symlink(settings));
        EXPECT_EQ(test::readBytes(victim), (Bytes{7, 7, 7}));
        for (const auto& at : planted) {
            const fs::file_type expected = kind == Planted::LinkToVictim ? fs::file_type::symlink
                                           : kind == Planted::Fifo       ? fs::file_type::fifo
                                                                         : fs::file_type::not_found;
            EXPECT_EQ(fs::symlink_status(at).type(), expected) << at;
        }
    }
}

// At the settings file's own name: a FIFO is refused without waiting for a
// writer and stays; a read-only file is replaced and stays read-only.
TEST_F(DeviceFiles, AFifoOrAReadOnlyFileAsTheSettingsFile) {
    const fs::path settings = ws.settings();
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    {
        device::Device dev(ws.options());
        HostFile f = hostFileOpen(settings.c_str(), HostFileWrite);
        writeAt(f, 0, {1});
        hostFileClose(f);
        ASSERT_EQ(dev.fileProblems().size(), 1u);
        EXPECT_EQ(fs::symlink_status(settings).type(), fs::file_type::fifo);
    }
    fs::remove(settings);
    test::writeBytes(settings, {5});
    ::chmod(settings.c_str(), 0444);
    device::Device dev(ws.options());
    HostFile f = hostFileOpen(settings.c_str(), HostFileWrite);
    writeAt(f, 0, {6});
    hostFileClose(f);
    EXPECT_TRUE(dev.fileProblems().empty());
    EXPECT_EQ(test::readBytes(settings), Bytes{6});
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(filesIn(ws.path()), std::vector<std::string>{"settings"});
}
