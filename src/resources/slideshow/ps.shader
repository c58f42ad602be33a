// The slide show's mask shader: the next picture's colour with, as its opacity, the green of the mask at
// the same place (both texture coordinate sets are equal). The vertex colour is not used.
uniform sampler2D NewPicture;
uniform sampler2D Mask;
varying highp vec2 vTex0;
varying highp vec2 vTex1;
void main()
{
    lowp vec4 c = texture2D(NewPicture, vTex0);
#ifdef TZ_SWAP_RB
    c = c.bgra;
#endif
    lowp float a = dot(texture2D(Mask, vTex1).rgb, vec3(0.0, 1.0, 0.0));
    gl_FragColor = vec4(c.rgb, a);
}
