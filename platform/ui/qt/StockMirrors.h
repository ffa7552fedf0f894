#pragma once
// The stock controls' mirrors, one family per source.
namespace quillonqt {
void RegisterPlainMirrors();
void RegisterStdMirrors();
void RegisterExtMirrors();
void RegisterComMirrors();
void RegisterGridMirrors();
}  // namespace quillonqt
