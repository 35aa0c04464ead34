# Writes the names of the shipped presets (the first column of each line of PROFILE) as
# QT_TRANSLATE_NOOP("Presets", "...") lines into OUTPUT, so lupdate offers them for translation: the
# preset table is data, and its names show in the window's list and velmora-convert's.
file(STRINGS "${PROFILE}" lines ENCODING UTF-8)
set(text "// Generated from profile.txt for lupdate; not compiled.\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^\"(([^\"]|\"\")*)\"")
    string(REPLACE "\"\"" "\\\"" name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^([^,]*)")
    set(name "${CMAKE_MATCH_1}")
  else()
    continue()
  endif()
  if(NOT name STREQUAL "")
    string(APPEND text "QT_TRANSLATE_NOOP(\"Presets\", \"${name}\")\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
