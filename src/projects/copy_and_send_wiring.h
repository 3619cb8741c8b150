#pragma once

namespace ad::projects {

class Tfrm_mhxm;

// Lets the shell's copy-and-send service reach the shared spreadsheet
// application, the wizard's paper opening and its active phase.
void connectCopyAndSend(Tfrm_mhxm *wizard);

} // namespace ad::projects
