# Build settings of the network services: the origins of the maker's sign-in
# web service and update file host (https://host[:port]). Empty means none:
# sign-in and the update check then end in their failure results. At run
# time QUORVELLE_SIGNIN_URL and QUORVELLE_UPDATE_URL override them (tests
# point them at local doubles). Included from app/CMakeLists.txt.
set(QV_SIGNIN_SERVICE_URL "" CACHE STRING "Origin of the sign-in web service (https://host[:port]), empty for none")
set(QV_UPDATE_HOST_URL "" CACHE STRING "Origin of the update file host (https://host[:port]), empty for none")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/ServiceEndpoints.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "QV_SIGNIN_SERVICE_URL=\"${QV_SIGNIN_SERVICE_URL}\""
  "QV_UPDATE_HOST_URL=\"${QV_UPDATE_HOST_URL}\"")
