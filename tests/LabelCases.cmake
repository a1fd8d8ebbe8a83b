# Read by ctest after the cases of one gtest executable are listed (see kolmaro_label_cases):
# gives every case of ${label_cases} the labels ${label_all}, and those named in
# ${label_slow_names} the label slow and their cost from ${label_slow_costs}.
foreach(label_case IN LISTS ${label_cases})
  set(label_these ${label_all})
  list(FIND label_slow_names "${label_case}" label_at)
  if(NOT label_at EQUAL -1)
    list(APPEND label_these slow)
    list(GET label_slow_costs ${label_at} label_cost)
    set_tests_properties("${label_case}" PROPERTIES COST ${label_cost})
  endif()
  if(label_these)
    set_tests_properties("${label_case}" PROPERTIES LABELS "${label_these}")
  endif()
endforeach()

# A renamed case would silently lose its label; say so (unless the executable is not built yet).
if(${label_cases})
  foreach(label_case IN LISTS label_slow_names)
    list(FIND ${label_cases} "${label_case}" label_at)
    if(label_at EQUAL -1)
      message(WARNING "${label_executable} has no case ${label_case} to label slow")
    endif()
  endforeach()
endif()
