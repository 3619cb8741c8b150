#pragma once

class QApplication;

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

// The program entry: single instance, splash, long-lived forms, message
// loop, and at its end every window and connection closed in order.
int runProgram(int argc, char **argv);
// The same on an application object made already (a test's, which drives
// the program from inside its loop and ends as the program ends).
int runProgram(QApplication &app);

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
