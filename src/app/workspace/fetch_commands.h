#pragma once

namespace ad::app {

class Tmhwinf1;

// 取数 and the fetch-formula commands of the workspace.
void installFetchCommands(Tmhwinf1 &bar);

} // namespace ad::app
