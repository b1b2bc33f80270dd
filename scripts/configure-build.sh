# Sourced by the scripts that build in a normal (unsanitised) build folder.
# They all configure it with the same cache options, so one script after
# another builds only what changed: a different build type or warning flag
# would make the next one compile everything again.
configure_normal_build() {
  cmake -S . -B "$1" -G Ninja -DQV_WERROR=ON -DQV_UNITY_BUILD=ON -DCMAKE_BUILD_TYPE=Release
}
