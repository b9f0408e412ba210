#pragma once
// The data behind the task list: a tree of nodes, each carrying one TTree record. Level 0 holds the tasks
// (a source file or a merge group), level 1 the edit nodes ("Effect", "Clip", "Crop") or the members of a
// merge group, level 2 the text lines under an edit node. Tasks and edit nodes have check boxes.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>

#include "model/Task.h"

// Captions of the edit nodes.
inline constexpr const char* EffectNodeCaption = "Effect";
inline constexpr const char* ClipNodeCaption = "Clip";
inline constexpr const char* CropNodeCaption = "Crop";
inline constexpr const char* MergeNodeCaption = "Merge";

struct TTaskNode {
  TTree Data;
  bool HasCheckBox = false;
  Qt::CheckState Check = Qt::Unchecked;
  TTaskNode* Parent = nullptr;  // nullptr for a task
  std::vector<std::unique_ptr<TTaskNode>> Children;

  int Level() const;
  // Position among its parent's children (or among the tasks).
  int Row() const;
  // The task this node belongs to (itself for a task).
  TTaskNode* Task();
  const TTaskNode* Task() const;
  bool IsEditNode() const;  // an "Effect", "Clip" or "Crop" node under a task
  bool IsMemberNode() const;  // a member file of a merge group
};

class TTaskTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  enum TColumn { ColFileName, ColDuration, ColSize, ColProfile, ColEstimatedSize, ColState, ColumnCount };

  explicit TTaskTreeModel(QObject* parent = nullptr);
  ~TTaskTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  TTaskNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TTaskNode* node, int column = 0) const;

  // A new task at the end, its check box checked.
  TTaskNode* AppendTask(TTree data);
  // A new child at the end of parent's children.
  TTaskNode* AppendChild(TTaskNode* parent, TTree data, bool withCheckBox);
  // Removes a node with everything below it.
  void RemoveNode(TTaskNode* node);
  // Puts a new edit node captioned caption (checked) at the end of task's children, with one text line for each
  // of lines, in place of the one it had. Returns the new node.
  TTaskNode* ReplaceEditNode(TTaskNode* task, const std::string& caption, const std::vector<std::string>& lines);
  void Clear();

  int TaskCount() const { return static_cast<int>(FTasks.size()); }
  TTaskNode* TaskAt(int row) const;
  // Every node, parents before their children, in the order the list shows them.
  std::vector<TTaskNode*> NodesInTreeOrder() const;
  // The last node of the tree (the deepest last child), nullptr when empty.
  TTaskNode* LastNode() const;

  // Sets the check boxes of all tasks without reporting them as the user's changes.
  void SetAllTaskChecks(Qt::CheckState state);
  // Sets one check box as the user would (reported through NodeChecked).
  void SetCheck(TTaskNode* node, Qt::CheckState state);
  // The columns of this node show new values.
  void NodeChanged(const TTaskNode* node);
  // Every row shows new values.
  void AllChanged();

signals:
  // The user changed the check box of node.
  void NodeChecked(TTaskNode* node);

private:
  const std::vector<std::unique_ptr<TTaskNode>>& SiblingsOf(const TTaskNode* node) const;

  std::vector<std::unique_ptr<TTaskNode>> FTasks;
};

// The picture of a child node in the first column: 0 member file, 1 "Effect", 2 "Merge", 3 "Clip",
// 4 "Crop", 5 any other line.
int ChildStatePicture(const TTree& node);
