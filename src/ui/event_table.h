#pragma once
// The station window's newest record events, as a table of time, event and the fields that
// matter.  It follows the newest line while the operator is at the bottom; scrolled up, the
// lines in view stay in view as new ones come and the oldest go.
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

#include "station/run_record.h"
#include "ui/event_row.h"

namespace tavelor {

class EventTableModel;

class EventTable : public QTableView {
public:
  enum Column { kTimeColumn, kEventColumn, kDetailsColumn };

  // Keeps at most `capacity` rows.
  explicit EventTable(std::size_t capacity);
  ~EventTable() override;

  // The newest events, oldest first; the last `fresh` of them are new since the last call
  // (all of them or more: the table starts anew).  Only the new events are read.
  void takeEvents(const std::vector<RecordedEventPtr> &events, std::uint64_t fresh);

  int rows() const;
  const EventRow &row(int index) const;
  // The first row in view.
  int topRow() const;

private:
  EventTableModel *model_;
};

} // namespace tavelor
