#pragma once

namespace controls {
// Horizontal alignment of a control's text, shared by the controls that draw text.

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

} // namespace controls
