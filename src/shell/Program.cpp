#include "shell/Program.h"

#include "shell/ErrorHandler.h"

namespace zeph {

Program::Program(Host& h) : host(h), console(h), tunePlayer(h.speaker()) {
    errors.report = [this](const NumberedError& error) { writeStandardReport(*this, error); };
    // A tune in the foreground shows the screen as it stands, cursor hidden.
    tunePlayer.setBeforeWaiting([this] { console.present(); });
    // Ctrl+C ends the program while a tune waits for room in the queue, as
    // in an entry; other keys stay typed ahead.
    tunePlayer.setWhileFull([this] {
        if (console.breakTypedAhead()) {
            console.printText("*Break*");
            console.present();
            throw BreakRequested{};
        }
    });
}

}  // namespace zeph
