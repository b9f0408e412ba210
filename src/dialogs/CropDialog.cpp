#include "dialogs/CropDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "ffbind/MainThread.h"
#include "widgets/NamedObject.h"
#include "widgets/PictureView.h"
#include "widgets/TrackBarButton.h"

namespace {
// An edge field takes any whole number typed and brings it into its range when the number is complete (a plain
// number field would refuse the keystroke that leaves the range, turning 9999 into 999 or 99). What is no number
// at all gives the field its value back.
class TEdgeField : public QSpinBox {
public:
  using QSpinBox::QSpinBox;

protected:
  QValidator::State validate(QString& text, int& pos) const override {
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Invalid) return state;
    // A sign alone may still become a number.
    const QString typed = text.trimmed();
    bool number = typed == "-" || typed == "+";
    if (!number) typed.toLongLong(&number);
    return number ? QValidator::Intermediate : state;
  }
  void fixup(QString& text) const override {
    bool number = false;
    const long long typed = text.trimmed().toLongLong(&number);
    if (number) text = QString::number(std::clamp<long long>(typed, minimum(), maximum()));
  }
};

QSpinBox* EdgeField(QWidget* parent, const char* name) {
  auto* field = Named(new TEdgeField(parent), name);
  field->setRange(0, 0);
  field->setSingleStep(1);
  // A typed value counts once it is complete (Enter, or the field left): the rules that keep the edges apart
  // would otherwise act on every digit.
  field->setKeyboardTracking(false);
  field->setMinimumWidth(70);
  return field;
}

QSpinBox* SizeField(QWidget* parent, const char* name) {
  auto* field = Named(new QSpinBox(parent), name);
  field->setReadOnly(true);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setRange(-1000000, 1000000);
  field->setFocusPolicy(Qt::NoFocus);
  field->setMinimumWidth(60);
  return field;
}
}  // namespace

TForm_crop::TForm_crop(const std::string& libraryFolder, QWidget* parent)
    : TPictureEditDialog("Form_crop", "Crop", QSize(615, 365), libraryFolder, parent) {
  LeftEdit = EdgeField(this, "edit1");
  RightEdit = EdgeField(this, "edit2");
  TopEdit = EdgeField(this, "edit3");
  BottomEdit = EdgeField(this, "edit4");
  CroppedWidthEdit = SizeField(this, "edit_x");
  CroppedHeightEdit = SizeField(this, "edit_y");
  CroppedSizeLabel = Named(new QLabel("Cropped area size:", this), "Label5");
  TimesLabel = Named(new QLabel("X", this), "Label6");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);
  auto* views = new QHBoxLayout;
  views->addWidget(SourceView);
  views->addStretch(1);
  views->addWidget(ResultView);
  layout->addLayout(views);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(6);
  fields->setVerticalSpacing(8);
  const struct {
    const char* Caption;
    QSpinBox* Field;
    int Row, Column;
  } edges[] = {{"Left:", LeftEdit, 0, 0}, {"Right:", RightEdit, 0, 3}, {"Top:", TopEdit, 1, 0},
               {"Bottom:", BottomEdit, 1, 3}};
  for (const auto& e : edges) {
    fields->addWidget(new QLabel(e.Caption, this), e.Row, e.Column, Qt::AlignRight);
    auto* field = new QHBoxLayout;
    field->setSpacing(0);
    field->addWidget(e.Field);
    auto* track = new TTrackBarButton(e.Field, this);
    track->setObjectName(QString(e.Field->objectName()) + "_track");
    field->addWidget(track);
    fields->addLayout(field, e.Row, e.Column + 1);
  }
  fields->setColumnMinimumWidth(2, 16);
  auto* size = new QHBoxLayout;
  size->setSpacing(6);
  size->addWidget(CroppedSizeLabel);
  size->addWidget(CroppedWidthEdit);
  size->addWidget(TimesLabel);
  size->addWidget(CroppedHeightEdit);
  fields->setColumnStretch(5, 1);
  fields->addLayout(size, 0, 6, Qt::AlignRight);
  fields->addWidget(PreviewCheck, 1, 6, Qt::AlignRight);
  layout->addLayout(fields);
  layout->addStretch(1);

  layout->addLayout(ButtonRow());

  connect(SourceView, &TRubberBandView::BandResized, this, &TForm_crop::BandResized);
  connect(LeftEdit, &QSpinBox::valueChanged, this, [this] { EdgeChanged(eLeft); });
  connect(RightEdit, &QSpinBox::valueChanged, this, [this] { EdgeChanged(eRight); });
  connect(TopEdit, &QSpinBox::valueChanged, this, [this] { EdgeChanged(eTop); });
  connect(BottomEdit, &QSpinBox::valueChanged, this, [this] { EdgeChanged(eBottom); });
  connect(DefaultButton, &QPushButton::clicked, this, &TForm_crop::DefaultClick);
  connect(OkButton, &QPushButton::clicked, this, &TForm_crop::Button_OKClick);
}

TForm_crop::~TForm_crop() = default;

int TForm_crop::CroppedWidth() const { return CroppedWidthEdit->value(); }
int TForm_crop::CroppedHeight() const { return CroppedHeightEdit->value(); }

int TForm_crop::Execute(TTree& task) {
  FTask = &task;
  int result = QDialog::Rejected;
  if (FormActivate()) result = exec();
  FTask = nullptr;
  return result;
}

bool TForm_crop::FormActivate() {
  if (!FTask || !OpenSource(FTask->SourceFile)) return false;

  // The band the task kept, or the whole view; either way on the picture.
  const TCropDialogState& kept = FTask->CropDialogState;
  const bool cropped = kept.Source.Left != kept.Source.Right && kept.Source.Top != kept.Source.Bottom;
  const QRectF band = FGeometry.LimitToPicture(cropped ? BandOf(kept.Band) : SourceView->WholeView());
  SourceView->SetBand(band);
  // The band came back as it was: so do the edges the task keeps.
  FKnownEdgesValid = cropped && band == BandOf(kept.Band);
  FKnownEdges = {FTask->CropLeft, FTask->CropTop, FTask->CropRight, FTask->CropBottom};
  FKnownBand = band;

  FGuard = true;
  LeftEdit->setMaximum(FFrame.Width());
  RightEdit->setMaximum(FFrame.Width());
  TopEdit->setMaximum(FFrame.Height());
  BottomEdit->setMaximum(FFrame.Height());
  FGuard = false;
  // The fields show this band's edges from the start (with the preview running they follow at every tick).
  BandToEdges();
  StartPreview();
  return true;
}

void TForm_crop::BandToEdges() {
  FBusy = true;
  ProcessPendingMessages();
  const QRectF band = SourceView->Band();
  FEdges = FKnownEdgesValid && band == FKnownBand ? FKnownEdges : FGeometry.CropEdges(band);
  FGuard = true;
  LeftEdit->setValue(FEdges.Left);
  RightEdit->setValue(FEdges.Right);
  TopEdit->setValue(FEdges.Top);
  BottomEdit->setValue(FEdges.Bottom);
  CroppedWidthEdit->setValue(FEdges.Right - FEdges.Left);
  CroppedHeightEdit->setValue(FEdges.Bottom - FEdges.Top);
  FGuard = false;
  // The kept part, at least one pixel.
  const QImage& frame = SourceView->Picture();
  ResultView->SetPicture(frame.copy(FEdges.Left, FEdges.Top, std::max(1, FEdges.Right - FEdges.Left),
                                     std::max(1, FEdges.Bottom - FEdges.Top)));
  FBusy = false;
}

void TForm_crop::BandResized() {
  if (!PreviewTimer->isActive()) BandToEdges();
}

void TForm_crop::SetField(QSpinBox* field, int value) {
  FGuard = true;
  field->setValue(value);
  FGuard = false;
}

void TForm_crop::EdgeChanged(TEdge edge) {
  if (FGuard || !FTask) return;
  // Opposite edges stay more than 10 pixels apart: the edge just typed steps back to 20 pixels from the other.
  const int left = LeftEdit->value(), right = RightEdit->value();
  const int top = TopEdit->value(), bottom = BottomEdit->value();
  if (edge == eLeft && left >= right - 10) SetField(LeftEdit, right - 20);
  if (edge == eRight && left + 10 >= right) SetField(RightEdit, left + 20);
  if (edge == eTop && top >= bottom - 10) SetField(TopEdit, bottom - 20);
  if (edge == eBottom && top + 10 >= bottom) SetField(BottomEdit, top + 20);

  FKnownEdges = {LeftEdit->value(), TopEdit->value(), RightEdit->value(), BottomEdit->value()};
  SourceView->SetBand(FGeometry.BandOver(FKnownEdges));
  FKnownBand = SourceView->Band();
  FKnownEdgesValid = true;
  if (!PreviewTimer->isActive()) BandToEdges();
}

void TForm_crop::DefaultClick() {
  SourceView->SetBand(FGeometry.LimitToPicture(SourceView->WholeView()));
  if (!PreviewTimer->isActive()) BandToEdges();
}

void TForm_crop::Button_OKClick() {
  if (!FTask) return;
  PreviewTimer->stop();
  // The edges of the band as it is now (the preview may not have caught up with the last move).
  BandToEdges();
  // A band over the black beside the picture keeps nothing: the task keeps the crop it had (edges without a
  // picture between them would leave its conversion nothing to encode).
  if (FEdges.Right <= FEdges.Left || FEdges.Bottom <= FEdges.Top) {
    accept();
    return;
  }
  TCropDialogState& state = FTask->CropDialogState;
  state.ScaleX = FGeometry.sx;
  state.ScaleY = FGeometry.sy;
  state.Source = FEdges;
  FTask->CropLeft = LeftEdit->value();
  FTask->CropRight = RightEdit->value();
  FTask->CropTop = TopEdit->value();
  FTask->CropBottom = BottomEdit->value();
  state.Band = RoundedBand(SourceView->Band());
  accept();
}
