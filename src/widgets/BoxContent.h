#pragma once
// A drop-down list showing a TBoxContent (items and selection) of the output settings.
#include <string>

class QComboBox;
struct TBoxContent;

// Puts the items and the selection into the list without reporting a change. A list that already holds the
// same items keeps them (refilling would only make the window lay itself out again).
void ShowBoxContent(QComboBox* combo, const TBoxContent& box);
// Selects the item whose text is text, or none, without reporting a change.
void SelectBoxText(QComboBox* combo, const std::string& text);
