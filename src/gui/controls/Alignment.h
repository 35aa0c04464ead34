#pragma once

namespace controls {
// Horizontal alignment of a control's text, shared by the controls that draw text.

enum TextAlignment { taLeftJustify, taRightJustify, taCenter };

} // namespace controls
