/*
 * Lays out a prompt, a field and two buttons, and ties the buttons straight to QDialog's accept
 * and reject, so the typed text stays in NameEdit for the caller to read once the dialog has
 * closed.
 */
#include "dialogs/SaveProfileDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/NamedObject.h"

TForm_SavePro::TForm_SavePro(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_SavePro");
  setWindowTitle("Save Profile As");
  auto* layout = new QVBoxLayout(this);
  Prompt = Named(new QLabel("Please enter the name:", this), "Label1");
  NameEdit = Named(new QLineEdit(this), "Edit1");
  NameEdit->setMinimumWidth(280);
  Prompt->setBuddy(NameEdit);
  layout->addWidget(Prompt);
  layout->addWidget(NameEdit);
  auto* buttons = new QHBoxLayout;
  OKButton = Named(new QPushButton("OK", this), "Button1");
  CancelButton = Named(new QPushButton("Cancel", this), "Button2");
  OKButton->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Taken last: the hint counts only the widgets already in the layout.
  setFixedSize(sizeHint());
}
