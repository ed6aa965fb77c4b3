#pragma once

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "SharedAppKit/Transcripts/TranscriptModel.h"
#include "platform/core/Error.h"
#include "platform/objectstore/Context.h"
#include "platform/ui/IndexPath.h"

// The rows of one-section tables: every stored transcript, newest first, or
// the utterances of one transcript, oldest first. Each list keeps what it
// loaded last from the context it was given. The synchronous operations run
// on the caller's thread, which must be the context's own queue; the
// asynchronous reloads write the rows and call their handler on that queue.
namespace sharedappkit {

namespace detail {

template <typename Row>
std::optional<std::shared_ptr<Row>> rowAt(const std::vector<std::shared_ptr<Row>>& rows,
                                          const platform::ui::IndexPath& indexPath) {
  if (indexPath.section != 0 || indexPath.row() < 0 ||
      static_cast<size_t>(indexPath.row()) >= rows.size())
    return std::nullopt;
  return rows[static_cast<size_t>(indexPath.row())];
}

template <typename Row>
std::optional<platform::ui::IndexPath> indexPathOf(const std::vector<std::shared_ptr<Row>>& rows,
                                                   const std::shared_ptr<Row>& row) {
  auto found = std::find(rows.begin(), rows.end(), row);
  if (found == rows.end()) return std::nullopt;
  return platform::ui::IndexPath::forRow(static_cast<int>(found - rows.begin()), 0);
}

// Deletes the rows and saves; the first failure is thrown.
template <typename Row>
void deleteAndSave(const foundationkit::CoreDataFetcher<Row>& fetcher,
                   const std::vector<std::shared_ptr<Row>>& rows) {
  fetcher.delete_(rows);
  auto saved = fetcher.context->save();
  if (saved.isFailure()) throw saved.failureError();
}

// Deletes what the configuration selects and saves; a failure is printed,
// never thrown, and a failed delete skips the save.
template <typename Row>
void deleteAllAndSave(const foundationkit::CoreDataFetcher<Row>& fetcher,
                      const foundationkit::RequestConfig& configuration, const char* what) {
  try {
    fetcher.delete_(configuration);
    auto saved = fetcher.context->save();
    if (saved.isFailure()) throw saved.failureError();
  } catch (const platform::Error& error) {
    std::cout << "Error delete all " << what << ": " << error.localizedDescription() << std::endl;
  }
}

inline std::vector<platform::objectstore::SortDescriptor> newestFirst() {
  return {{std::string(Transcript::Attributes::startDate), false}};
}

template <typename Row>
std::vector<std::shared_ptr<Row>> rowsOrNone(
    const platform::Result<std::vector<std::shared_ptr<Row>>>& fetched) {
  return fetched.isFailure() ? std::vector<std::shared_ptr<Row>>() : fetched.successValue();
}

}  // namespace detail

// What both transcript lists answer about the rows they loaded last.
template <typename Row>
class TranscriptRows {
 public:
  using Rows = std::vector<std::shared_ptr<Row>>;

  const Rows& transcripts() const { return transcripts_; }
  bool isEmpty() const { return transcripts_.empty(); }

  int numberOfSections() const { return 1; }
  int numberOfTranscriptsForSection(int section) const {
    return section == 0 ? static_cast<int>(transcripts_.size()) : 0;
  }
  std::optional<std::shared_ptr<Row>> transcript(const platform::ui::IndexPath& indexPath) const {
    return detail::rowAt(transcripts_, indexPath);
  }
  std::optional<platform::ui::IndexPath> indexPath(const std::shared_ptr<Row>& row) const {
    return detail::indexPathOf(transcripts_, row);
  }

 protected:
  void load(const foundationkit::CoreDataFetcher<Row>& fetcher) {
    transcripts_ = detail::rowsOrNone(fetcher.all());
  }
  void load(const foundationkit::CoreDataFetcher<Row>& fetcher,
            std::function<void()> completionHandler) {
    fetcher.all([this, completionHandler =
                           std::move(completionHandler)](const platform::Result<Rows>& fetched) {
      transcripts_ = detail::rowsOrNone(fetched);
      if (completionHandler) completionHandler();
    });
  }

  Rows transcripts_;
};

// Transcripts over one fetcher; a deleted row leaves the list at once.
template <typename Row = Transcript>
class TranscriptSource : public TranscriptRows<Row> {
 public:
  using Rows = typename TranscriptRows<Row>::Rows;

  explicit TranscriptSource(std::shared_ptr<platform::objectstore::Context> context)
      : fetcher(std::move(context), detail::newestFirst()) {}

  const foundationkit::CoreDataFetcher<Row> fetcher;

  void reloadData() { this->load(fetcher); }
  void reloadData(std::function<void()> completionHandler) {
    this->load(fetcher, std::move(completionHandler));
  }

  // Takes the rows off the list first, then deletes and saves (throws).
  void delete_(const Rows& rows) {
    auto& listed = this->transcripts_;
    for (const auto& row : rows) {
      auto found = std::find(listed.begin(), listed.end(), row);
      if (found != listed.end()) listed.erase(found);
    }
    detail::deleteAndSave(fetcher, rows);
  }
  void deleteAllTranscripts() {
    detail::deleteAllAndSave(fetcher, fetcher.deleteConfiguration(std::nullopt), "transcripts");
  }
};

// Transcripts with a fetcher per load; deleted rows stay listed until the
// next reload.
template <typename Row = Transcript>
class TranscriptDataSource : public TranscriptRows<Row> {
 public:
  using Rows = typename TranscriptRows<Row>::Rows;

  explicit TranscriptDataSource(std::shared_ptr<platform::objectstore::Context> context)
      : context(std::move(context)) {}

  const std::shared_ptr<platform::objectstore::Context> context;

  void reloadData() { this->load(fetcher()); }
  void reloadData(std::function<void()> completionHandler) {
    this->load(fetcher(), std::move(completionHandler));
  }

  void delete_(const Rows& rows) { detail::deleteAndSave(fetcher(), rows); }
  void deleteAllTranscripts() {
    auto made = fetcher();
    detail::deleteAllAndSave(made, made.deleteConfiguration(std::nullopt), "transcripts");
  }

 private:
  foundationkit::CoreDataFetcher<Row> fetcher() const {
    return foundationkit::CoreDataFetcher<Row>(context, detail::newestFirst());
  }
};

// The utterances of one transcript, oldest first. Both reloads and "delete
// all" select by the transcript itself, so two transcripts that started at
// the same moment never see or touch each other's utterances.
template <typename Row = TranscriptUtterance>
class TranscriptUtterancesDataSource {
 public:
  using Rows = std::vector<std::shared_ptr<Row>>;

  TranscriptUtterancesDataSource(std::shared_ptr<platform::objectstore::Context> context,
                                 std::shared_ptr<Transcript> transcript)
      : transcript(std::move(transcript)), context(std::move(context)) {}

  const std::shared_ptr<Transcript> transcript;
  const std::shared_ptr<platform::objectstore::Context> context;

  const Rows& utterances() const { return utterances_; }

  void reloadData() { utterances_ = detail::rowsOrNone(fetcher().all(ownRows())); }
  void reloadData(std::function<void()> completionHandler) {
    fetcher().all(ownRows(), [this, completionHandler = std::move(completionHandler)](
                                 const platform::Result<Rows>& fetched) {
      utterances_ = detail::rowsOrNone(fetched);
      if (completionHandler) completionHandler();
    });
  }

  int numberOfSections() const { return 1; }
  int numberOfUtterancesForSection(int section) const {
    return section == 0 ? static_cast<int>(utterances_.size()) : 0;
  }
  std::optional<std::shared_ptr<Row>> utterance(const platform::ui::IndexPath& indexPath) const {
    return detail::rowAt(utterances_, indexPath);
  }

  void delete_(const Rows& rows) { detail::deleteAndSave(fetcher(), rows); }
  void deleteAllUtterances() {
    auto made = fetcher();
    auto configuration = made.deleteConfiguration(ownPredicate());
    detail::deleteAllAndSave(made, configuration, "utterances");
  }

 private:
  foundationkit::CoreDataFetcher<Row> fetcher() const {
    return foundationkit::CoreDataFetcher<Row>(
        context, std::vector<platform::objectstore::SortDescriptor>{
                     {std::string(TranscriptUtterance::Attributes::date), true}});
  }
  platform::objectstore::Predicate ownPredicate() const {
    return platform::objectstore::Predicate::comparison(
        std::string(TranscriptUtterance::Attributes::transcript),
        platform::objectstore::ComparisonOperator::equalTo,
        std::static_pointer_cast<platform::objectstore::ManagedObject>(transcript));
  }
  foundationkit::RequestConfig ownRows() const {
    return fetcher().defaultConfiguration(ownPredicate());
  }

  Rows utterances_;
};

}  // namespace sharedappkit
