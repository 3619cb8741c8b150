#pragma once
// The one check for names a user types that become file or folder names
// (template sets, phases, papers, templates, methods, import definitions,
// projects): a name that could reach outside its folder, name the folder
// itself, name another drive, or hide what it is in a list is refused
// before anything is done.

#include <QString>

namespace ad::sys {

inline constexpr int kMaxPathNameLength = 200;

// A Chinese message saying why name cannot be used, else empty. what says
// what the name is ("底稿名称", "审计阶段名称" …) and begins the message.
QString pathNameProblem(const QString &name, const QString &what);

} // namespace ad::sys
