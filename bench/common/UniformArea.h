// SPDX-License-Identifier: MIT
#pragma once

#include "Picture.h"

// The largest rectangle of one colour in a picture. In a drawing program's
// settled window that is the empty picture being edited, wherever each
// program puts it, so every program is drawn on in its own picture without
// knowing its layout.
Rect LargestUniformArea(const Picture& picture);
