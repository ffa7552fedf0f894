#include "ui/qt/Mirror.h"
#include "ui/qt/StockMirrors.h"

namespace quillonqt {

void RegisterStockMirrors() {
    // The root first: a family may build on another's mirror (a button with
    // a picture on the button's).
    RegisterPlainMirrors();
    RegisterStdMirrors();
    RegisterExtMirrors();
    RegisterComMirrors();
    RegisterGridMirrors();
}

}  // namespace quillonqt
