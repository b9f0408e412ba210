#pragma once
// The task list's view: several rows can be selected, a right click selects, the lines under an edit node
// never take the focus, files and folders can be dropped onto it, and every repaint is reported (the main
// window enables its controls after each one).
#include <QStringList>
#include <QTreeView>

class TTaskTreeModel;

class TTaskTreeView : public QTreeView {
  Q_OBJECT
public:
  explicit TTaskTreeView(QWidget* parent = nullptr);

  TTaskTreeModel* TaskModel() const;

signals:
  void AfterPaint();
  // Local files and folders dropped onto the list.
  void FilesDropped(const QStringList& paths);
  void Clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  bool MayTakeFocus(const QModelIndex& index) const;
  // The first column widens (never narrows) to show the children of a node just expanded whole.
  void FitChildren(const QModelIndex& parent);
  bool FRestoring = false;
  bool FIgnoreRelease = false;  // the press was on a line that takes no focus
};
