# Sourced by the scripts of the Windows build: debianSource PACKAGE FOLDER unpacks the source
# package PACKAGE from the Debian archive this machine already installs from into FOLDER/source,
# through a private apt configuration in FOLDER/apt (the system's sources and lists stay as they
# are), and prints the unpacked folder.

debianSource() {
  local package="$1" deps="$2"
  # The archive and release of the system's first "deb" source, in either format of apt's
  # source lists.
  local archive="" suite="" keyring="" stanza
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    stanza="$(awk 'BEGIN{RS=""} /Types:[^\n]*deb/ {print; exit}' /etc/apt/sources.list.d/debian.sources)"
    archive="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' <<<"$stanza")"
    suite="$(sed -n 's/^Suites: *\([^ ]*\).*/\1/p' <<<"$stanza")"
    keyring="$(sed -n 's/^Signed-By: *\([^ ]*\).*/\1/p' <<<"$stanza")"
  fi
  if [ -z "$archive" ] && [ -f /etc/apt/sources.list ]; then
    read -r archive suite < <(awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                  print $i, $(i + 1); exit }' /etc/apt/sources.list)
  fi
  if [ -z "$archive" ] || [ -z "$suite" ]; then
    echo "debian-source: no Debian archive found in the system's apt sources" >&2
    return 1
  fi

  local apt="$deps/apt" source="$deps/source/$package"
  rm -rf "$source"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$source"
  local options="${keyring:+[signed-by=$keyring] }"
  echo "deb-src $options$archive $suite main" >"$apt/sources.list"
  local aptPrivate=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  apt-get "${aptPrivate[@]}" update -qq >&2
  (cd "$source" && apt-get "${aptPrivate[@]}" source -qq "$package" >&2)
  find "$source" -mindepth 1 -maxdepth 1 -type d | head -n 1
}
