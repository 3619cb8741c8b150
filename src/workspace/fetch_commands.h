#pragma once

namespace ad::fetch {
struct FetchContext;
}

namespace ad::app {

class Tmhwinf1;

// 取数 and the fetch-formula commands of the workspace.
void installFetchCommands(Tmhwinf1 &bar);
// The open project's values every engine reads, beside a command's hand-over.
void projectValues(fetch::FetchContext &c);

} // namespace ad::app
