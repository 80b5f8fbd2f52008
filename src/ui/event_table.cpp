/*
 * Keeps a bounded queue of ready-made table rows and shows them in a read-only view. takeEvents()
 * notes the scroll position, lets the model append the fresh events and drop the oldest rows
 * beyond the capacity, and then either follows the newest row or moves the scroll value up by the
 * number dropped. That correction works only because the view scrolls by whole rows and the model
 * reports how many it removed.
 */
#include "ui/event_table.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <deque>

namespace tavelor {

// Rows are converted to text once, when they are taken in, so painting only reads stored strings.
// A row's index is its place in the deque, with the oldest at 0.
class EventTableModel : public QAbstractTableModel {
public:
  explicit EventTableModel(std::size_t capacity) : capacity_(capacity) {}

  // Valid parents have no children, as the model is a flat table.
  int rowCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : 3;
  }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size())
      return {};
    const EventRow &row = rows_[static_cast<std::size_t>(index.row())];
    // The tooltip is the same for all columns: the complete recorded line.
    if (role == Qt::ToolTipRole)
      return row.line;
    if (role != Qt::DisplayRole)
      return {};
    switch (index.column()) {
    case EventTable::kTimeColumn:
      return row.time;
    case EventTable::kEventColumn:
      return row.event;
    default:
      return row.details;
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
      return {};
    switch (section) {
    case EventTable::kTimeColumn:
      return QStringLiteral("Time");
    case EventTable::kEventColumn:
      return QStringLiteral("Event");
    default:
      return QStringLiteral("Details");
    }
  }

  // Returns how many of the oldest rows made room for the new ones.
  int take(const std::vector<RecordedEventPtr> &lines, std::uint64_t fresh) {
    // Nothing held so far carries on into the new list, so the rows are rebuilt under a model
    // reset. An empty list with fresh 0 also lands here and clears the table.
    if (fresh >= lines.size()) {
      beginResetModel();
      rows_.clear();
      for (const RecordedEventPtr &line : lines)
        rows_.push_back(eventRow(*line));
      // Trimming inside the reset needs no row-removal signals of its own.
      keepCapacity();
      endResetModel();
      return 0;
    }
    const auto n = static_cast<std::size_t>(fresh);
    if (n == 0)
      return 0;
    // New rows go in before old ones leave, each step between its own begin and end calls, so the
    // view's row count agrees with the model throughout. With 200 rows at capacity 200 and 3
    // fresh, rows 200 to 202 are inserted, then 0 to 2 removed, and 3 is returned.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(n) - 1);
    for (std::size_t i = lines.size() - n; i < lines.size(); ++i)
      rows_.push_back(eventRow(*lines[i]));
    endInsertRows();
    // Taking the smaller value first keeps the unsigned subtraction from wrapping: 150 rows at
    // capacity 200 give 150 - 150 = 0.
    const int over = static_cast<int>(rows_.size() - std::min(rows_.size(), capacity_));
    if (over > 0) {
      beginRemoveRows({}, 0, over - 1);
      rows_.erase(rows_.begin(), rows_.begin() + over);
      endRemoveRows();
    }
    return over;
  }

  // at() throws for an index out of range; a negative one becomes a huge unsigned value and throws
  // as well.
  const EventRow &row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

private:
  void keepCapacity() {
    while (rows_.size() > capacity_)
      rows_.pop_front();
  }

  std::size_t capacity_;
  std::deque<EventRow> rows_;
};

EventTable::EventTable(std::size_t capacity) : model_(new EventTableModel(capacity)) {
  // setModel() does not take ownership; as a child object the model is deleted along with the
  // table.
  model_->setParent(this);
  setModel(model_);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem); // the scroll value counts rows
  setWordWrap(false);
  setShowGrid(false);
  setAlternatingRowColors(true);
  verticalHeader()->hide();
  // Rows of one height and columns of a set width: a new line lays out nothing else.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing() + 4);
  QHeaderView *header = horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const int pad = fontMetrics().horizontalAdvance(QStringLiteral("00"));
  // Widths are measured from sample texts in the table's font, with two digits' width to spare;
  // the details column stretches over the rest.
  header->resizeSection(kTimeColumn,
                        fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + pad);
  header->resizeSection(kEventColumn,
                        fontMetrics().horizontalAdvance(QStringLiteral("interface")) + pad);
}

EventTable::~EventTable() = default;

void EventTable::takeEvents(const std::vector<RecordedEventPtr> &lines, std::uint64_t fresh) {
  // A layout still pending would leave the scroll bar with an old range, and atNewest would be
  // judged against the wrong maximum.
  executeDelayedItemsLayout();
  QScrollBar *bar = verticalScrollBar();
  // While all rows fit, value and maximum are both 0, which counts as being at the newest.
  const bool atNewest = bar->value() >= bar->maximum();
  const int top = bar->value();
  const int dropped = model_->take(lines, fresh);
  if (atNewest) {
    scrollToBottom();
    return;
  }
  // The rows in view stay in view: the oldest that made room took their places above.
  executeDelayedItemsLayout();
  // The layout just done has set the new range, which setValue() clamps to. From top 50 with 3
  // dropped the value becomes 47, the same event as before; if the top row itself was dropped, the
  // view stops at the oldest row left.
  bar->setValue(std::max(0, top - dropped));
}

int EventTable::rows() const { return model_->rowCount(); }

const EventRow &EventTable::row(int index) const { return model_->row(index); }

// rowAt() gives -1 when no row lies at the top of the view, as in an empty table.
int EventTable::topRow() const { return rowAt(0); }

} // namespace tavelor
