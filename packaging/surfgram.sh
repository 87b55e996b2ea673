# Lets surfgram start the viewer in every login shell: SCENEVU_CMD names the
# command surfgram runs on each new scene. A value of the user's own wins.
if [ -z "${SCENEVU_CMD:-}" ]; then
  SCENEVU_CMD=scenevu
  export SCENEVU_CMD
fi
