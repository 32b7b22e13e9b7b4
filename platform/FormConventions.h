// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// Windows are laid out in Designer files; what those cannot say directly is
// given there as dynamic properties, which this applies once after setupUi:
//
//   position (QPoint, on the form)   outer top-left corner when first shown
//   screenCenter (bool, on the form) centred on the screen each time shown
//   borderStyle (string, on the form)
//       "single": fixed size, title bar with minimise and close
//       "dialog": fixed size, title bar with close only
//   autoSize (bool, on a label)      the label takes the size of its text
//
// and a menu action whose text is "-" becomes a separator line.
void ApplyFormConventions(QWidget* form);
