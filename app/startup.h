#pragma once

class frmMain;

namespace modStartup {

// The entry point of the program: prepares the program-wide values, the
// settings file and the logs folder, shows the splash window when the
// settings ask for it, then creates and shows the main window.
void Main();

// Makes the main window's end the program's end: the event loop returns the
// window's exit status when it closes for good, and no other window ends it.
void EndWithMainWindow(frmMain& window);

// The main window Main created; nullptr when Main was left before creating it
// or the window has gone.
frmMain* MainWindow();

} // namespace modStartup

namespace modFunctions {

// Writes the default of each start-up key that reads as empty.
void CheckIniFile();

// Chooses the logs folder (the sibling product's when it is installed) and
// creates it when missing.
void CheckFolder();

} // namespace modFunctions
