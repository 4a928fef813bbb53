// Where things lie in a snapshot (device/snapshot.cpp writes and reads them),
// for the tools that craft snapshots: the tests and the restore fuzz target.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace device::snapshot_layout {

// The fixed head: magic, format version, head size, the program's header,
// the layout of its state map, the size of what follows the head.
constexpr std::size_t HeadBytes = 4 + 2 + 2 + ProgramHeaderBytes + 4 + 4;
constexpr std::size_t LayoutAt = 8 + ProgramHeaderBytes;
// Then the device: now, timer due, timer period, tick value, paints, flags,
// held keys, display; then the program's state map in order; then the checksum.
constexpr std::size_t NowAt = HeadBytes, DueAt = NowAt + 8, PeriodAt = DueAt + 8, TickValueAt = PeriodAt + 4,
                      PaintsAt = TickValueAt + 4, FlagsAt = PaintsAt + 8, HeldAt = FlagsAt + 4,
                      DisplayAt = HeldAt + 16, ProgramAt = DisplayAt + DisplayBytes;
constexpr std::size_t DeviceBytes = ProgramAt - HeadBytes;
static_assert(DeviceBytes == 8 + 8 + 4 + 4 + 8 + 4 + 16 + DisplayBytes);

}  // namespace device::snapshot_layout
