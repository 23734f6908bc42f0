// The main window's access reviews: the window that starts, imports and
// applies them, and the matrix shown again after an apply changed it.
#include "frm_access_review.h"
#include "frm_main.h"
#include "spine/traced.h"
#include "user_picker.h"

#include <QComboBox>
#include <QTableView>

void frmMain::mnuAccessReview_Click() {
    runCommand("frmMain.mnuAccessReview_Click", [&](Traced& proc) {
        const bool matrixShown = ui_.dgSecurity->model() != nullptr;
        bool readAgain = false;
        proc.step([&] {
            frmAccessReview window(
                {ui_.fecFromUser->value(), ui_.fecToUser->value(), ui_.cmbModule->currentText()},
                this);
            // An apply's snapshots read the matrix again, emptying the
            // security table: the grid lets go of it first.
            connect(&window, &frmAccessReview::matrixAboutToBeRead, this, [this] {
                setGridAttached(false);
                setRowCommandsEnabled(false);
            });
            window.loadReviews();
            showModal(window);
            readAgain = window.matrixReadAgain();
        });
        // The matrix the grid showed is no longer the company's: the Filter
        // runs again over the same users, so no removed right stays in view.
        if (readAgain && matrixShown) {
            writeOutput(QStringLiteral("The access review changed authorisations; the matrix is "
                                       "read again.\r\n"));
            retrieveIntoGrid(proc);
        }
    });
}
