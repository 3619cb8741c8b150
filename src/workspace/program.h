#pragma once

namespace ad::projects {
class Tfrm_xmtree;
}

namespace ad::app {

// Hands the project tree the data module's system connection and ring.
void connectProjectTree(projects::Tfrm_xmtree &tree);
// Reads the register again and refills the tree only when it changed
// (another program, such as adtool, registered or deleted a project),
// keeping the selected project. Run when the program is activated.
void refreshFromRegister(projects::Tfrm_xmtree &tree);

// The program entry: single instance, splash, long-lived forms, message loop.
int runProgram(int argc, char **argv);

// The long-lived forms in their creation order, and the wiring between them.
// Used by the entry and by tests that start the shell in-process.
class Program {
public:
    Program();
    ~Program();
    // Creates the forms (the result frame first; its timer brings up the
    // workspace once the event loop runs).
    void createForms();

private:
    struct Forms;
    Forms *m;
};

} // namespace ad::app
