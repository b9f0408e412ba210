#include "app/TaskTreeView.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "app/TaskTreeModel.h"

namespace {
QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}
}  // namespace

TTaskTreeView::TTaskTreeView(QWidget* parent) : QTreeView(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsMovable(true);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignCenter);
  connect(this, &QTreeView::expanded, this, &TTaskTreeView::FitChildren);
}

TTaskTreeModel* TTaskTreeView::TaskModel() const { return qobject_cast<TTaskTreeModel*>(model()); }

bool TTaskTreeView::MayTakeFocus(const QModelIndex& index) const {
  const TTaskTreeModel* m = TaskModel();
  const TTaskNode* node = m ? m->Node(index) : nullptr;
  return !node || node->Level() < 2;
}

void TTaskTreeView::FitChildren(const QModelIndex& parent) {
  QAbstractItemModel* m = model();
  if (!m) return;
  int depth = 1;  // the children's, counting the root's decoration
  for (QModelIndex p = parent; p.isValid(); p = p.parent()) ++depth;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int needed = 0;
  for (int row = 0; row < m->rowCount(parent); ++row) {
    const QModelIndex child = m->index(row, 0, parent);
    needed = std::max(needed, depth * indentation() + itemDelegateForIndex(child)->sizeHint(option, child).width());
  }
  if (needed > columnWidth(0)) setColumnWidth(0, needed);
}

void TTaskTreeView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  emit AfterPaint();
}

void TTaskTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The lines under an edit node may be selected but never focused: the old node keeps the focus and its
  // selection.
  if (!FRestoring && !MayTakeFocus(current) && previous.isValid() && MayTakeFocus(previous)) {
    FRestoring = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    FRestoring = false;
    return;
  }
  QTreeView::currentChanged(current, previous);
}

void TTaskTreeView::mousePressEvent(QMouseEvent* event) {
  // A click on such a line does nothing: focus and selection stay where they are.
  const QModelIndex at = indexAt(event->position().toPoint());
  if (at.isValid() && !MayTakeFocus(at)) {
    FIgnoreRelease = true;
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void TTaskTreeView::mouseReleaseEvent(QMouseEvent* event) {
  if (FIgnoreRelease) {
    FIgnoreRelease = false;
    event->accept();
    return;
  }
  QTreeView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit Clicked();
}

QModelIndex TTaskTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // Keys step over the lines that cannot take the focus instead of getting stuck in front of them.
  QModelIndex next = QTreeView::moveCursor(cursorAction, modifiers);
  const QModelIndex start = currentIndex();
  while (next.isValid() && !MayTakeFocus(next)) {
    const QModelIndex saved = currentIndex();
    // Ask the base class for the step after `next` by standing on it for a moment (without signals).
    selectionModel()->blockSignals(true);
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    const QModelIndex after = QTreeView::moveCursor(cursorAction, modifiers);
    selectionModel()->setCurrentIndex(saved, QItemSelectionModel::NoUpdate);
    selectionModel()->blockSignals(false);
    if (after == next) return start;  // only such lines until the end: stay
    next = after;
  }
  return next;
}

void TTaskTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TTaskTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TTaskTreeView::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit FilesDropped(paths);
}
