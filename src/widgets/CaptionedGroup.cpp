/*
 * Puts captions in column 0 and fields in column 1 of a grid. Qt's parent tree owns the box, the
 * grid and the widgets in the rows, so nothing is deleted here.
 */
#include "widgets/CaptionedGroup.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/NamedObject.h"

// FGrid is built on FBox, so FBox must stay declared before it.
TCaptionedGroup::TCaptionedGroup(QWidget* parent, const QString& title, const char* name)
    : FBox(Named(new QGroupBox(title, parent), name)), FGrid(new QGridLayout(FBox)) {
  FGrid->setColumnStretch(1, 1);
}

QLabel* TCaptionedGroup::AddRow(const QString& caption, QWidget* field, QWidget* extra) {
  const int row = FGrid->rowCount();
  auto* label = new QLabel(caption, FBox);
  label->setBuddy(field);
  FGrid->addWidget(label, row, 0);
  if (extra) {
    auto* line = new QHBoxLayout;
    line->addWidget(field, 1);
    line->addWidget(extra);
    FGrid->addLayout(line, row, 1);
  } else {
    FGrid->addWidget(field, row, 1);
  }
  return label;
}
