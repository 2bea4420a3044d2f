# SPDX-License-Identifier: Apache-2.0
# How the scripts start one of the menu's short-lived JVMs (the menu, the
# capture, the diff), sourced by each: the quick compiler only and no
# performance-data file, as most of a short run is the start's, and the
# menu's class-data-sharing archive when the build made one (the JVM passes
# over one that no longer fits the jars, quietly).

# menu_jvm_options BUILD ARRAY: appends those options for the build BUILD to
# the array variable ARRAY.
menu_jvm_options() {
  local -n into=$2
  into+=(-XX:TieredStopAtLevel=1 -XX:-UsePerfData)
  if [ -f "$1/jars/orvalex.jsa" ]; then
    into+=("-XX:SharedArchiveFile=$1/jars/orvalex.jsa" -Xlog:cds=off,cds+dynamic=off)
  fi
}
