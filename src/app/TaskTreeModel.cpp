/*
 * Keeps the task list as a tree of owned nodes and presents it to Qt's views. A task has no Parent
 * and lives in FTasks; other nodes live in their parent's Children, so removing a node frees its
 * whole subtree. A model index carries a plain pointer to its node, and rows are searched for
 * among the siblings rather than stored. Changes to the structure run between the begin and end
 * calls of QAbstractItemModel, which keep the views' indexes in step. A write straight into a
 * node's Data reaches the views only through NodeChanged or AllChanged.
 */
#include "app/TaskTreeModel.h"

#include <QColor>

#include "widgets/AppImages.h"

namespace {
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
}  // namespace

int TTaskNode::Level() const {
  int level = 0;
  for (const TTaskNode* p = Parent; p; p = p->Parent) ++level;
  return level;
}

// A task yields -1 because a node has no link to the model that holds FTasks; IndexOf finds a
// task's row instead.
int TTaskNode::Row() const {
  if (!Parent) return -1;  // tasks ask the model
  for (std::size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return static_cast<int>(i);
  return -1;
}

TTaskNode* TTaskNode::Task() {
  TTaskNode* node = this;
  while (node->Parent) node = node->Parent;
  return node;
}

// The other overload only follows Parent links and changes nothing, so const is cast away for the
// walk and put back on the result.
const TTaskNode* TTaskNode::Task() const { return const_cast<TTaskNode*>(this)->Task(); }

// No field tells the kinds of node apart: the level and an exact caption decide. A child captioned
// "Merge" does not count.
bool TTaskNode::IsEditNode() const {
  return Level() == 1 && (Data.Caption == EffectNodeCaption || Data.Caption == ClipNodeCaption ||
                          Data.Caption == CropNodeCaption);
}

// The level test comes first because it guarantees a Parent to read from.
bool TTaskNode::IsMemberNode() const { return Level() == 1 && Parent->Data.IsMerge && !IsEditNode(); }

int ChildStatePicture(const TTree& node) {
  if (node.Caption == EffectNodeCaption) return 1;
  if (node.Caption == MergeNodeCaption) return 2;
  if (node.Caption == ClipNodeCaption) return 3;
  if (node.Caption == CropNodeCaption) return 4;
  // Captions have been ruled out by now, so a path with a slash marks a member file. The text
  // lines made by ReplaceEditNode have an empty SourceFile and fall through to 5.
  if (node.SourceFile.find('/') != std::string::npos) return 0;
  return 5;
}

TTaskTreeModel::TTaskTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

TTaskTreeModel::~TTaskTreeModel() = default;

const std::vector<std::unique_ptr<TTaskNode>>& TTaskTreeModel::SiblingsOf(const TTaskNode* node) const {
  return node->Parent ? node->Parent->Children : FTasks;
}

// The index must come from this model and its node must still exist, since the stored pointer is
// used as it is.
TTaskNode* TTaskTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TTaskNode*>(index.internalPointer()) : nullptr;
}

// A null node gives the invalid index, which Qt takes as the root; parent() and AppendChild rely
// on this for the top level.
QModelIndex TTaskTreeModel::IndexOf(const TTaskNode* node, int column) const {
  if (!node) return QModelIndex();
  const auto& siblings = SiblingsOf(node);
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == node) return createIndex(static_cast<int>(i), column, const_cast<TTaskNode*>(node));
  return QModelIndex();
}

QModelIndex TTaskTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= ColumnCount) return QModelIndex();
  const auto& children = parent.isValid() ? Node(parent)->Children : FTasks;
  if (row >= static_cast<int>(children.size())) return QModelIndex();
  return createIndex(row, column, children[static_cast<std::size_t>(row)].get());
}

QModelIndex TTaskTreeModel::parent(const QModelIndex& child) const {
  const TTaskNode* node = Node(child);
  // The parent's index is in column 0, where Qt's tree models by convention hang the children.
  return node ? IndexOf(node->Parent) : QModelIndex();
}

int TTaskTreeModel::rowCount(const QModelIndex& parent) const {
  // By the same convention only column 0 has children; cells further right report none.
  if (parent.column() > 0) return 0;
  return static_cast<int>(parent.isValid() ? Node(parent)->Children.size() : FTasks.size());
}

int TTaskTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant TTaskTreeModel::data(const QModelIndex& index, int role) const {
  const TTaskNode* node = Node(index);
  if (!node) return QVariant();
  const TTree& t = node->Data;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // A line under an edit node ("StartTime = ...") is longer than its column: the whole line shows as the
      // tooltip anywhere on its row.
      if (role == Qt::ToolTipRole && node->Level() >= 2) return Text(t.Caption);
      switch (index.column()) {
        // The first column shows the caption, but its tooltip prefers the full source path when
        // there is one.
        case ColFileName: return role == Qt::ToolTipRole && !t.SourceFile.empty() ? Text(t.SourceFile) : Text(t.Caption);
        case ColDuration: return Text(t.DurationText);
        case ColSize: return Text(t.SizeText);
        case ColProfile: return Text(t.ProfileName);
        case ColEstimatedSize: return Text(t.EstimatedSize);
        case ColState: return Text(t.State);
        default: return QVariant();
      }
    case Qt::DecorationRole:
      if (index.column() != ColFileName) return QVariant();
      return node->Level() == 0 ? AppImages::TaskPicture(t.IsMerge ? 1 : 0)
                                : AppImages::NodeStatePicture(ChildStatePicture(t));
    case Qt::CheckStateRole:
      if (index.column() != ColFileName || !node->HasCheckBox) return QVariant();
      return node->Check;
    case Qt::TextAlignmentRole:
      return index.column() == ColFileName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignCenter);
    default:
      return QVariant();
  }
}

// A click on a check box arrives here and goes through SetCheck, so it is reported as the user's
// change. The result is true even when the state was already the same.
bool TTaskTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TTaskNode* node = Node(index);
  if (!node || role != Qt::CheckStateRole || !node->HasCheckBox) return false;
  SetCheck(node, static_cast<Qt::CheckState>(value.toInt()));
  return true;
}

void TTaskTreeModel::SetCheck(TTaskNode* node, Qt::CheckState state) {
  // Stopping on an unchanged state also ends the loop that would arise if a NodeChecked slot set
  // the same state again.
  if (!node || !node->HasCheckBox || node->Check == state) return;
  node->Check = state;
  NodeChanged(node);
  emit NodeChecked(node);
}

Qt::ItemFlags TTaskTreeModel::flags(const QModelIndex& index) const {
  const TTaskNode* node = Node(index);
  // The invalid index stands for the empty area and the list as a whole; only that accepts drops,
  // not single rows.
  if (!node) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (node->HasCheckBox && index.column() == ColFileName) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TTaskTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return QVariant();
  // The titles follow the order of TColumn, so a new column needs an entry here and a case in
  // data().
  static const char* const titles[ColumnCount] = {"File Name", "Duration", "Size", "Profile", "Estimated Size",
                                                  "States"};
  return section >= 0 && section < ColumnCount ? QString(titles[section]) : QVariant();
}

// The node is complete before endInsertRows, when views start reading it. The returned pointer
// survives later appends, because a growing vector moves only the unique_ptrs and not the nodes.
TTaskNode* TTaskTreeModel::AppendTask(TTree data) {
  const int row = static_cast<int>(FTasks.size());
  beginInsertRows(QModelIndex(), row, row);
  auto node = std::make_unique<TTaskNode>();
  node->Data = std::move(data);
  node->HasCheckBox = true;
  node->Check = Qt::Checked;
  TTaskNode* added = node.get();
  FTasks.push_back(std::move(node));
  endInsertRows();
  return added;
}

// The parent must be a node of this model, as its index tells the views where the row appears.
TTaskNode* TTaskTreeModel::AppendChild(TTaskNode* parent, TTree data, bool withCheckBox) {
  const int row = static_cast<int>(parent->Children.size());
  beginInsertRows(IndexOf(parent), row, row);
  auto node = std::make_unique<TTaskNode>();
  node->Data = std::move(data);
  node->Parent = parent;
  node->HasCheckBox = withCheckBox;
  node->Check = withCheckBox ? Qt::Checked : Qt::Unchecked;
  TTaskNode* added = node.get();
  parent->Children.push_back(std::move(node));
  endInsertRows();
  return added;
}

void TTaskTreeModel::RemoveNode(TTaskNode* node) {
  const QModelIndex at = IndexOf(node);
  // A null node or one that is not in the tree ends here, before node->Parent is read.
  if (!at.isValid()) return;
  auto& siblings = node->Parent ? node->Parent->Children : FTasks;
  beginRemoveRows(at.parent(), at.row(), at.row());
  // This destroys the node and its subtree; pointers to them must not be used afterwards.
  siblings.erase(siblings.begin() + at.row());
  endRemoveRows();
}

// The new node goes to the end, not to the old place: replacing "Effect" in Effect, Clip, Crop
// gives Clip, Crop, Effect. Both caption and lines are read after the removal, so they must not
// refer to strings inside the old node.
TTaskNode* TTaskTreeModel::ReplaceEditNode(TTaskNode* task, const std::string& caption,
                                           const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < task->Children.size(); ++i)
    if (task->Children[i]->Data.Caption == caption) {
      RemoveNode(task->Children[i].get());
      // The removal has shortened the vector being walked, so the loop must not go on.
      break;
    }
  TTree edit;
  edit.Caption = caption;
  TTaskNode* node = AppendChild(task, std::move(edit), true);
  for (const std::string& text : lines) {
    TTree line;
    line.Caption = text;
    AppendChild(node, std::move(line), false);
  }
  return node;
}

void TTaskTreeModel::Clear() {
  beginResetModel();
  FTasks.clear();
  endResetModel();
}

TTaskNode* TTaskTreeModel::TaskAt(int row) const {
  return row >= 0 && row < TaskCount() ? FTasks[static_cast<std::size_t>(row)].get() : nullptr;
}

// Walks depth first with a stack, pushing in reverse so that the first sibling is popped first.
// With task A (children a1, a2) and task B, the stack starts as B, A; popping A pushes a2, a1, and
// the result is A, a1, a2, B.
std::vector<TTaskNode*> TTaskTreeModel::NodesInTreeOrder() const {
  std::vector<TTaskNode*> nodes;
  std::vector<TTaskNode*> stack;
  for (auto it = FTasks.rbegin(); it != FTasks.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    TTaskNode* node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it) stack.push_back(it->get());
  }
  return nodes;
}

TTaskNode* TTaskTreeModel::LastNode() const {
  if (FTasks.empty()) return nullptr;
  TTaskNode* node = FTasks.back().get();
  while (!node->Children.empty()) node = node->Children.back().get();
  return node;
}

void TTaskTreeModel::SetAllTaskChecks(Qt::CheckState state) {
  // Check is written directly because SetCheck would emit NodeChecked for each task that changes.
  for (auto& task : FTasks) task->Check = state;
  AllChanged();
}

void TTaskTreeModel::NodeChanged(const TTaskNode* node) {
  const QModelIndex first = IndexOf(node, 0);
  if (first.isValid()) emit dataChanged(first, IndexOf(node, ColumnCount - 1));
}

void TTaskTreeModel::AllChanged() {
  // Without tasks there is no first or last row to name in the signal.
  if (FTasks.empty()) return;
  // Children show nothing that a task's change alters except their check boxes, which belong to them.
  emit dataChanged(index(0, 0), index(TaskCount() - 1, ColumnCount - 1));
}
