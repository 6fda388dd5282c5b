# Tests of the platform media library and of the packaged pictures and sounds.
# The accessors are compiled in here directly, so they are tested before and
# independently of the application library.
include(${PROJECT_SOURCE_DIR}/src/app/media.cmake)
set(_vantorel_app_media)
foreach(f IN LISTS APP_MEDIA_SOURCES)
  list(APPEND _vantorel_app_media ${PROJECT_SOURCE_DIR}/src/app/${f})
endforeach()

vantorel_add_test(test_ResourcesFolder SOURCES test_ResourcesFolder.cpp LIBS vantorel_platform_qt)
# One test checks that the build tree's own Resources folder is found.
add_dependencies(test_ResourcesFolder vantorel_resources)

vantorel_add_test(test_Picture SOURCES test_Picture.cpp LIBS vantorel_platform_qt)
vantorel_add_test(test_Sound SOURCES test_Sound.cpp LIBS vantorel_platform_qt)

vantorel_add_test(test_Pictures SOURCES test_Pictures.cpp ${_vantorel_app_media} LIBS vantorel_platform_qt)
vantorel_add_test(test_Sounds SOURCES test_Sounds.cpp ${_vantorel_app_media} LIBS vantorel_platform_qt)
foreach(t test_Pictures test_Sounds)
  target_compile_definitions(${t} PRIVATE VANTOREL_SOURCE_RESOURCES="${PROJECT_SOURCE_DIR}/resources")
endforeach()
