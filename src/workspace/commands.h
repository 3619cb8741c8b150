#pragma once

namespace ad::app {

class Tmhwinf1;

// Connects the workspace commands to the tools that exist.
void installCommands(Tmhwinf1 &bar);

} // namespace ad::app
