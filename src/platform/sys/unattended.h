#pragma once
// A program started by the flow runner has no one at its window: the runner
// says so through the environment, and the program then gives its messages
// on standard output and in its exit code instead of in message boxes.

#include <QtGlobal>

namespace ad::sys {

inline constexpr char kUnattendedVariable[] = "AUDITDESK_UNATTENDED";

inline bool runsUnattended()
{
    return qEnvironmentVariableIntValue(kUnattendedVariable) == 1;
}

} // namespace ad::sys
