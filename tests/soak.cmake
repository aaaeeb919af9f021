# A shortened soak: the demo scene and a randomised scene for 2000 steps
# each under random hand and player input (the full run is 100000 steps:
# tumbrel-soak with no arguments).
if(TARGET tumbrel-soak)
  add_test(NAME soak.short COMMAND tumbrel-soak --steps 2000 --seed 7)
  set_tests_properties(soak.short PROPERTIES LABELS soak)
endif()
