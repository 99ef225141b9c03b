#include <gtest/gtest.h>

#include "output/ReportFormatter.hpp"
#include "output/ReportJson.hpp"
#include "store/UsageReport.hpp"
#include "store/UsageStore.hpp"
#include "store/UsageSummary.hpp"
#include "support/ExpectedFile.hpp"

namespace brimlog {
namespace {

using View = ReportContent::View;

// A report of `summary`'s days, which end today.
ReportContent contentOf(const UsageSummary& summary, View view, const Calendar& calendar) {
  ReportContent content;
  content.view = view;
  content.summary = summary;
  content.window = SummaryWindow::between(
      calendar.addingDays(1 - static_cast<int>(summary.days), summary.windowEnd)
          .value_or(summary.windowEnd),
      summary.windowEnd, calendar);
  return content;
}

const Calendar newYork = *Calendar::named("America/New_York");

// Cache reads at a tenth of the input price, 5-minute writes at 1.25 times, hour writes at twice.
ModelPrice price(double input, double output, std::optional<std::string> proxy = {}) {
  return {input, output, input / 10, input * 1.25, input * 2, std::move(proxy), "t", "2026-01-01"};
}

// A reply to store, keyed by its time, which no two of a report share.
UsageEvent reply(ProviderID provider, const char* model, const char* session, const char* at,
                 TokenCounts tokens, std::optional<double> reported = {},
                 const char* project = "") {
  return UsageEvent{provider, model, session, at, *parseISO8601(at), tokens, reported, project};
}

// A week across the end of daylight saving time in New York (1 November 2026), summed by a real
// store: Codex costs most but keeps the second cost column, Claude borrows nothing, Grok has a
// reported cost (approximate) and a model without a price, and some days have no usage at all.
UsageSummary weekAcrossTheClockChange() {
  const PriceTable prices{{{"claude-sonnet-4-5", price(3, 15)},
                           {"gpt-5", price(1.25, 10)},
                           {"gpt-5-mini", price(0.25, 2, "gpt-5")}}};
  const std::vector<UsageEvent> replies = {
      // 23:30 on 31 October in New York, still summer time.
      reply(ProviderID::claude, "claude-sonnet-4-5-20250929", "c1", "2026-11-01T03:30:00Z",
            {12'000, 480'000, 20'000, 0, 9'000, 0}),
      reply(ProviderID::claude, "claude-sonnet-4-5", "c2", "2026-11-03T16:30:00Z",
            {30'000, 1'200'000, 0, 40'000, 25'000, 0}),
      reply(ProviderID::codex, "gpt-5", "x1", "2026-10-29T14:00:00Z",
            {900'000, 3'000'000, 0, 0, 120'000, 60'000}),
      // 00:30 on 4 November, winter time.
      reply(ProviderID::codex, "gpt-5-mini", "x2", "2026-11-04T05:30:00Z",
            {200'000, 0, 0, 0, 50'000, 20'000}),
      reply(ProviderID::grok, "grok-build", "g1", "2026-11-03T12:00:00Z",
            {50'000, 0, 0, 0, 4'000, 1'000}, 0.42),
      reply(ProviderID::grok, "grok-mystery", "g1", "2026-11-03T13:00:00Z",
            {7'000, 0, 0, 0, 500, 0}),
  };
  UsageStore store{":memory:"};
  store.ingest(replies);
  return store.summary(7, *parseISO8601("2026-11-04T18:00:00Z"), newYork, prices);
}

TEST(ReportFormatterTest, ViewsMatchTheirExpectedFiles) {
  const UsageSummary week = weekAcrossTheClockChange();
  // A day whose figures were kept from an older database is marked.
  UsageSummary kept = week;
  kept.perDay[1].kept = true;
  const Calendar utc = Calendar::utc();
  const struct {
    const char* name;
    const UsageSummary& summary;
    View view;
    const Calendar& calendar;
  } rows[] = {
      {"report-daily.txt", week, View::daily, newYork},
      {"report-daily-kept.txt", kept, View::daily, newYork},
      {"report-models.txt", week, View::models, newYork},
      {"report-tools.txt", week, View::tools, newYork},
      {"report-empty.txt", UsageSummary{}, View::daily, utc},
      {"report-preview-daily.txt", UsageSummary::preview(), View::daily, utc},
      {"report-preview-models.txt", UsageSummary::preview(), View::models, utc},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(testing::matchesExpectedFile(
        row.name,
        ReportFormatter::render(contentOf(row.summary, row.view, row.calendar), row.calendar)));
  }
}

// Two weeks of a ledger in Berlin, read from a real store: Claude and Codex in one project, Grok in
// a folder its log does not name, Claude again in a folder with a comma and quotes in its name; the
// report is made at 17:20 on 2026-11-24, inside the last block of activity.
ReportContent ledgerReport(View view) {
  const PriceTable prices{{{"claude-sonnet-4-5", price(3, 15)},
                           {"claude-opus-4-6", price(5, 25)},
                           {"gpt-5-mini", price(0.25, 2, "gpt-5")}}};
  const Calendar berlin = *Calendar::named("Europe/Berlin");
  const char* harbor = "/home/ana/src/harbor";
  const char* notes = "/home/ana/notes/a, \"b\" and c";
  const std::vector<UsageEvent> events = {
      reply(ProviderID::claude, "claude-sonnet-4-5", "5e55-0001", "2026-11-16T08:10:00Z",
            {4'000, 310'000, 12'000, 0, 6'100, 0}, {}, harbor),
      reply(ProviderID::claude, "claude-opus-4-6", "5e55-0001", "2026-11-16T09:40:00Z",
            {1'200, 90'000, 0, 8'000, 2'300, 0}, {}, harbor),
      reply(ProviderID::codex, "gpt-5-mini", "019a-0002", "2026-11-18T21:30:00Z",
            {120'000, 600'000, 0, 0, 9'000, 4'000}, {}, harbor),
      reply(ProviderID::grok, "grok-code-fast-1", "g-0003", "2026-11-22T23:15:00Z",
            {30'000, 0, 0, 0, 2'000, 500}, 0.0425),
      reply(ProviderID::claude, "claude-sonnet-4-5", "5e55-0004", "2026-11-24T13:05:00Z",
            {9'000, 1'250'000, 40'000, 0, 14'000, 0}, {}, notes),
      reply(ProviderID::claude, "claude-opus-4-6", "5e55-0004", "2026-11-24T15:50:00Z",
            {2'000, 400'000, 0, 0, 5'000, 0}, {}, notes),
  };
  UsageStore store{":memory:"};
  store.ingest(events);
  const Date from = *berlin.startOfDay(CalendarDay{2026, 11, 11});
  const Date to = *berlin.startOfDay(CalendarDay{2026, 11, 25});
  const LedgerRows rows = store.ledger({from, to, {}, {}});
  const auto daysOf = [&](Date start, Date end) {
    return store.days({start, end, {}, {}}, berlin);
  };

  ReportContent content;
  content.view = view;
  content.now = *parseISO8601("2026-11-24T16:20:00Z");
  content.window = SummaryWindow::between(from, content.now, berlin);
  content.periods =
      UsageReport::periods(from, to, UsageReport::Period::week, berlin, prices, daysOf);
  content.total = UsageReport::total(daysOf(from, to), prices);
  content.sessions = UsageReport::sessions(rows, prices);
  content.projects = UsageReport::projects(content.sessions);
  content.blocks = UsageReport::blocks(rows, prices, content.now);
  if (view == View::machines) {
    content.source = "postgresql://ana:***@db.example/team";
    content.machines = {
        {"laptop", "ana", *parseISO8601("2026-11-24T16:05:00Z"), 3, 2'882'600, {1.59, false}},
        {"ci-runner", "", *parseISO8601("2026-11-22T23:20:00Z"), 1, 32'000, {0.04, true, true}}};
  }
  return content;
}

TEST(ReportFormatterTest, LedgerViewsMatchTheirExpectedFiles) {
  const Calendar berlin = *Calendar::named("Europe/Berlin");
  const struct {
    const char* name;
    View view;
    std::optional<size_t> width;
  } rows[] = {
      {"report-weekly.txt", View::weekly, std::nullopt},
      {"report-sessions-80.txt", View::sessions, 80},
      {"report-projects.txt", View::projects, std::nullopt},
      {"report-blocks.txt", View::blocks, std::nullopt},
      {"report-machines.txt", View::machines, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(testing::matchesExpectedFile(
        row.name, ReportFormatter::render(ledgerReport(row.view), berlin, row.width)));
  }
  // The data forms of the same rows: CSV quoting, the active block's figures in JSON.
  EXPECT_TRUE(testing::matchesExpectedFile(
      "report-sessions.csv", ReportFormatter::sheet(ledgerReport(View::sessions), berlin).csv()));
  EXPECT_TRUE(testing::matchesExpectedFile("report-blocks.json",
                                           ReportJson::write(ledgerReport(View::blocks), berlin)));
}

}  // namespace
}  // namespace brimlog
