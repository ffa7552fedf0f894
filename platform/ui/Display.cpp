#include "ui/Display.h"

namespace uidisplay {
std::atomic<TDisplay*> gDisplay{nullptr};
}

TDisplay* SetDisplay(TDisplay* Display) {
    return uidisplay::gDisplay.exchange(Display, std::memory_order_acq_rel);
}
