#pragma once
// "Save Profile As" (TForm_SavePro): asks for the name of a new saved profile. One edit field, "OK" and
// "Cancel"; what happens with the name is the caller's.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm_SavePro : public QDialog {
  Q_OBJECT
public:
  explicit TForm_SavePro(QWidget* parent = nullptr);

  QLabel* Prompt = nullptr;          // "Please enter the name:"
  QLineEdit* NameEdit = nullptr;     // "Edit1"
  QPushButton* OKButton = nullptr;   // closes with OK
  QPushButton* CancelButton = nullptr;  // closes with Cancel
};
