/*
 * Builds flat picture buttons, and holds the window thread after a seek until the player's new
 * position has reached the label.
 */
#include "widgets/PlayerControls.h"

#include <chrono>
#include <thread>

#include <QLabel>
#include <QToolButton>

#include "ffbind/MainThread.h"
#include "widgets/NamedObject.h"

QToolButton* PlayerButton(QWidget* parent, const char* name, const QString& tip, QStyle::StandardPixmap icon) {
  auto* button = Named(new QToolButton(parent), name);
  button->setToolTip(tip);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  return button;
}

void WaitForNewPosition(const QLabel* positionLabel, const QString& before) {
  for (int i = 0; i < 100 && positionLabel->text() == before; ++i) {
    ProcessPendingMessages();
    // Looked at again before the sleep, so a position that has just come in does not cost another
    // 10 ms.
    if (positionLabel->text() != before) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
