#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.hpp"

namespace brimlog::testing {

/// A throw-away PostgreSQL server for a test: a cluster made by `initdb` in a temporary folder and
/// started by `pg_ctl` on a free port of 127.0.0.1 (and a socket in the folder), with the user
/// "brimlog" and a password of its own (scram-sha-256), without fsync. The server is stopped
/// and the folder removed when the object goes. Its log stays in the folder; a server that does
/// not start throws `std::runtime_error` with the log's last lines.
///
/// PostgreSQL refuses to run as root: a test run by root hands the folder to the `postgres`
/// user (else `nobody`) and runs the server as that user.
///
///     if (auto reason = PostgresCluster::unavailable()) GTEST_SKIP() << *reason;
///     PostgresCluster cluster;
///     PgConnection db{cluster.createDatabase("ledger")};
class PostgresCluster {
 public:
  /// Why no cluster can be made here (the programs are missing), or nothing.
  static std::optional<std::string> unavailable();

  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  /// `postgresql://brimlog:PASSWORD@127.0.0.1:PORT/postgres`.
  std::string url() const { return urlOf("postgres"); }
  const std::string& password() const { return password_; }
  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }

  /// Creates an empty database and returns its URI.
  std::string createDatabase(const std::string& name) const;

 private:
  std::string urlOf(const std::string& database) const;
  void start();

  std::filesystem::path folder_;
  std::filesystem::path pgCtl_;
  std::string password_;
  int port_ = 0;
  bool running_ = false;
};

/// A test with a temporary folder and a cluster holding an empty database `team` at `url`;
/// skipped, saying why, where no cluster can be made.
class PostgresTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    if (auto reason = PostgresCluster::unavailable()) GTEST_SKIP() << *reason;
    cluster.emplace();
    url = cluster->createDatabase("team");
  }

  std::optional<PostgresCluster> cluster;
  std::string url;
};

}  // namespace brimlog::testing
