#!/usr/bin/python3
"""The same SELECT workloads through pyodbc against Veldor and against
SQLite's ODBC driver, over the same rows, in one run.

Both sides get the same table: ID integer (primary key), Name text(20),
Grp integer 0..999 (indexed), Price float, Made date. Each workload runs
--repeat times per side; the best time counts. Prints one line per
workload with both times and the ratio Veldor / SQLite.

    bench/odbc_vs_sqlite.py [--rows 1000000] [--build build]
"""

import argparse
import csv
import datetime
import json
import os
import random
import sqlite3
import subprocess
import sys
import tempfile
import time

import pyodbc

SQLITE_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"
TABLE = "ITEMS"

# Veldor field type codes: string 1, date 2, integer 6, float 7.
SCHEMA = {
    "fields": [
        {"name": "ID", "typeCode": 6, "number": 1},
        {"name": "Name", "typeCode": 1, "size": 20, "number": 2},
        {"name": "Grp", "typeCode": 6, "number": 3},
        {"name": "Price", "typeCode": 7, "number": 4},
        {"name": "Made", "typeCode": 2, "number": 5},
    ],
    "indexFile": {
        "slots": [
            {"slot": 0, "name": "", "unique": True, "fields": [{"number": 1}]},
            {"slot": 1, "name": "ByGrp", "fields": [{"number": 3}]},
        ]
    },
}


def rows(count, seed=7):
    generator = random.Random(seed)
    start = datetime.date(2000, 1, 1)
    for key in range(1, count + 1):
        name = "".join(generator.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(12))
        yield (key, name, generator.randrange(1000), round(generator.uniform(0, 1000), 2),
               (start + datetime.timedelta(days=generator.randrange(9000))).isoformat())


def make_veldor(directory, tool, count):
    schema = os.path.join(directory, "schema.json")
    with open(schema, "w") as out:
        json.dump(SCHEMA, out)
    data = os.path.join(directory, "items.csv")
    with open(data, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["ID", "Name", "Grp", "Price", "Made"])
        writer.writerows(rows(count))
    table = os.path.join(directory, TABLE)
    subprocess.run([tool, "create", table, "--schema", schema], check=True)
    subprocess.run([tool, "import", table, data, "--format", "csv", "--batch", "100000"],
                   check=True, stdout=subprocess.DEVNULL)
    os.remove(data)


def make_sqlite(path, count):
    database = sqlite3.connect(path)
    database.execute(f"CREATE TABLE {TABLE} (ID INTEGER PRIMARY KEY, Name VARCHAR(20), "
                     "Grp INTEGER, Price FLOAT, Made DATE)")
    database.executemany(f"INSERT INTO {TABLE} VALUES (?, ?, ?, ?, ?)", rows(count))
    database.execute(f"CREATE INDEX ByGrp ON {TABLE} (Grp)")
    database.commit()
    database.close()


def workloads(count):
    generator = random.Random(11)
    keys = [generator.randrange(1, count + 1) for _ in range(1000)]

    def point_lookups(cursor):
        for key in keys:
            cursor.execute(f"SELECT * FROM {TABLE} WHERE ID = {key}").fetchall()

    def query(text):
        return lambda cursor: cursor.execute(text).fetchall()

    return [
        ("1,000 point lookups (primary key)", point_lookups),
        ("indexed range (1%)", query(f"SELECT * FROM {TABLE} WHERE Grp BETWEEN 10 AND 19")),
        ("filtered scan (unindexed, ~1%)", query(f"SELECT * FROM {TABLE} WHERE Price < 10")),
        ("GROUP BY into 1,000 groups",
         query(f"SELECT Grp, COUNT(*), SUM(Price) FROM {TABLE} GROUP BY Grp")),
        ("ORDER BY a text column", query(f"SELECT ID, Name FROM {TABLE} ORDER BY Name")),
        ("fetch every row", query(f"SELECT * FROM {TABLE}")),
    ]


def best_time(connection, work, repeat):
    best = None
    for _ in range(repeat):
        cursor = connection.cursor()
        started = time.perf_counter()
        work(cursor)
        elapsed = time.perf_counter() - started
        cursor.close()
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    with tempfile.TemporaryDirectory(prefix="veldor-bench-") as directory:
        print(f"Building {options.rows:,} rows on both sides...", file=sys.stderr)
        make_veldor(directory, os.path.join(build, "bin", "veldor"), options.rows)
        sqlite_path = os.path.join(directory, "items.sqlite")
        make_sqlite(sqlite_path, options.rows)
        veldor = pyodbc.connect(
            f"DRIVER={{{os.path.join(build, 'lib', 'libVeldorODBC.so')}}};DataPath={directory}",
            autocommit=True)
        sqlite = pyodbc.connect(f"DRIVER={{{SQLITE_DRIVER}}};Database={sqlite_path}",
                                autocommit=True)
        print(f"{'workload':40} {'Veldor s':>10} {'SQLite s':>10} {'ratio':>7}")
        for name, work in workloads(options.rows):
            try:
                ours = best_time(veldor, work, options.repeat)
            except pyodbc.Error as error:
                print(f"{name:40} failed on Veldor: {error}")
                continue
            theirs = best_time(sqlite, work, options.repeat)
            print(f"{name:40} {ours:10.3f} {theirs:10.3f} {ours / theirs:7.2f}")
        veldor.close()
        sqlite.close()


if __name__ == "__main__":
    main()
