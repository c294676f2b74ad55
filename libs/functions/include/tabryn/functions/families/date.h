// The clock of NOW() and TODAY(): the current moment as a serial of the 1900 date system, in the local
// time zone of the machine (as a desktop spreadsheet user expects).
#pragma once

#include <chrono>

namespace tabryn::date {

// Serial of a moment in local time: (milliseconds since 1970 + the zone's offset at that moment) / 86,400,000
// + 25569. A moment before 1970 gives 46302.5.
double local_serial(std::chrono::system_clock::time_point t);
// local_serial of the system clock now.
double local_now_serial();

}  // namespace tabryn::date
