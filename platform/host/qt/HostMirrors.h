#pragma once
// The mirrors of the host package's controls (the company selector, the
// query-by-example button, the date picker), registered with the display
// from the host's side: the display itself knows only the stock controls.
// Call before or after StartDisplay, before the host's forms are shown.
namespace quillonhostqt {
void RegisterHostMirrors();
}
