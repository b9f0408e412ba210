#pragma once
// A titled group of rows for the dialogs: each row a caption and its field (and what else stands beside the
// field), the fields taking the width that is left.
#include <QGroupBox>

class QGridLayout;
class QLabel;

class TCaptionedGroup {
public:
  // The group box carries name as its object name.
  TCaptionedGroup(QWidget* parent, const QString& title, const char* name);
  QGroupBox* Box() const { return FBox; }
  // Adds a row below the others; the caption is the field's buddy. Returns the caption.
  QLabel* AddRow(const QString& caption, QWidget* field, QWidget* extra = nullptr);

private:
  QGroupBox* FBox;
  QGridLayout* FGrid;
};
