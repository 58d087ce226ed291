# Page, page-build, embedding and demo-service tests (Vitest), run from the repo root.
add_test(NAME web.vitest
         COMMAND ${NPX_EXECUTABLE} --no-install vitest run
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(web.vitest PROPERTIES LABELS web)
