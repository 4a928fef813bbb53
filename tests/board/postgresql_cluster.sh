#!/bin/sh
# Runs a command on a PostgreSQL 15 cluster of its own, made by pg_virtualenv in a
# temporary folder (-t: as root the cluster would otherwise be the system's
# "regress"). pg_createcluster gives every such cluster the first port no running
# server holds, so clusters made at the same moment all take 5432 and the socket
# and pid file under /var/run/postgresql: this one listens on no TCP port, keeps
# its socket and pid file in a folder of its own, and asks for the password there.
#   postgresql_cluster.sh PG_VIRTUALENV COMMAND...
set -eu
pg_virtualenv=$1; shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
case $folder in *[!A-Za-z0-9/._-]*) echo "postgresql_cluster.sh: $folder: pg_virtualenv splits options on blanks" >&2; exit 1 ;; esac
# The server's user (postgres, when run as root) makes the socket folder inside.
chmod 755 "$folder"
socket=$folder/socket
"$pg_virtualenv" -t -v 15 -c "-s $socket" -o "listen_addresses= " -o "external_pid_file=$socket/postgresql.pid" \
  -i "--auth-local=scram-sha-256 --auth-host=scram-sha-256" env PGHOST="$socket" "$@"
