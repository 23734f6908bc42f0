#pragma once

#include "spine/call_stack.h"
#include "spine/error_handler.h"

#include <exception>
#include <new>
#include <source_location>
#include <utility>

// A traced procedure: pushes its trace name for its lifetime and runs its body
// as steps. A step that throws a run error is handed to the error handler and
// the answer is obeyed:
//   Retry  - the same step runs again;
//   Ignore - the procedure goes on with its next step;
//   Abort  - the procedure is left: later steps are skipped and step() returns
//            false, so the procedure can return what its result holds so far;
//   other  - "Error Encountered" is shown and the process ends at once.
//
//   void modADO::FillSecurity() {
//       Traced proc("modADO.FillSecurity");
//       if (!proc.step([&] { openViews(); }))
//           return;
//       proc.step([&] { stopwatch().Reset(); });
//   }
//
// The line of the step() call is the "Line Number" of the error report.
class Traced {
public:
    explicit Traced(const char* traceName) : Traced(QString::fromLatin1(traceName)) {}
    explicit Traced(QString traceName) : name_(std::move(traceName)) { modStack::Push(name_); }
    ~Traced() { modStack::Pop(); }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

    // Runs body under the standard handling. Returns false once the procedure
    // has been left (this step or an earlier one was answered with Abort).
    template <typename Body>
    bool step(Body&& body, std::source_location where = std::source_location::current()) {
        while (!left_) {
            try {
                body();
                return true;
            } catch (const RunError& error) {
                if (!resolve(error, where))
                    return !left_;
            } catch (const std::exception& error) {
                // Anything else escaping a step (running out of memory, a
                // library's failure) is still a run error of this step.
                if (!resolve(asRunError(error), where))
                    return !left_;
            }
        }
        return false;
    }

    // True once an Abort answer has left the procedure.
    bool left() const { return !active(); }
    bool active() const { return !left_; }
    const QString& name() const { return name_; }

private:
    // Asks the handler; true when the step is to run again.
    bool resolve(const RunError& error, const std::source_location& where) {
        const int answer =
            modErrorHandler::HandleError(error, static_cast<int>(where.line()), name_);
        switch (answer) {
        case modErrorHandler::Retry:
            return true;
        case modErrorHandler::Ignore:
            return false;
        case modErrorHandler::Abort:
            left_ = true;
            return false;
        default:
            modErrorHandler::ShowErrorMessage(error.description());
            modErrorHandler::EndProgram();
        }
    }

    QString name_;
    bool left_ = false;
};
