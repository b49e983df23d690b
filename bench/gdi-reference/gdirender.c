/* Reference renderer: plays an EMF or placeable WMF through GDI into a 32-bit DIB section
   and writes a PPM (two EMF records Wine plays wrong are played by the renderer itself, see play_one). The picture is sized as the program under test sizes it:
   EMF: frame (0.01 mm) x reference-device pixels per mm (szlDevice / szlMillimeters), rounded;
   placeable WMF: box size x 96 / units-per-inch, rounded half up.
   WMF mode A (default): converted by SetWinMetaFileBits (MM_ANISOTROPIC, box extent in
   0.01 mm), then PlayEnhMetaFile into the picture rectangle.
   WMF mode B (argv[3] == "B"): PlayMetaFile with window = box, viewport = picture rectangle. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

static unsigned char* slurp(const char* fn, long* n){ FILE* f=fopen(fn,"rb"); if(!f) return NULL; fseek(f,0,SEEK_END); *n=ftell(f); rewind(f); unsigned char* b=malloc(*n+1); if(fread(b,1,*n,f)!=(size_t)*n){} fclose(f); return b; }

/* Wine's playback of EMR_EXTCREATEPEN leaves the default pen selected (shown with minimal
   files: every pen kind played back draws black and one pixel wide, while ExtCreatePen called
   with the record's values draws the pen). This callback creates extended pens itself with the
   record's values, the style array only for PS_USERSTYLE as ExtCreatePen requires, and a DIB
   pattern from the record's bitmap; every other record goes to PlayEnhMetaFileRecord. */
static int CALLBACK play_one(HDC dc, HANDLETABLE* ht, const ENHMETARECORD* r, int nobj, LPARAM lp){
  (void)lp;
  /* Read by offsets: the record holds a 32-bit EXTLOGPEN32, which the 64-bit EXTLOGPEN of
     the headers does not match. */
  if (r->iType == EMR_EXTCREATEPEN && r->nSize >= 52) {
    const DWORD* w = (const DWORD*)r;
    DWORD ih = w[2], offBmi = w[3], cbBmi = w[4], offBits = w[5], cbBits = w[6];
    DWORD style = w[7], width = w[8], n = w[12];
    if (ih == 0 || (int)ih >= nobj) return 1;
    if ((style & PS_STYLE_MASK) != PS_USERSTYLE) n = 0;
    if (n > 16 || 52 + 4 * n > r->nSize) n = 0;
    LOGBRUSH lb = { w[9], w[10], w[11] };
    void* packed = NULL;
    if ((lb.lbStyle == BS_DIBPATTERNPT || lb.lbStyle == BS_DIBPATTERN) && cbBmi &&
        offBmi + (unsigned long long)cbBmi <= r->nSize && offBits + (unsigned long long)cbBits <= r->nSize) {
      packed = malloc(cbBmi + cbBits);
      memcpy(packed, (const char*)r + offBmi, cbBmi);
      memcpy((char*)packed + cbBmi, (const char*)r + offBits, cbBits);
      lb.lbStyle = BS_DIBPATTERNPT; lb.lbColor = DIB_RGB_COLORS; lb.lbHatch = (ULONG_PTR)packed;
    }
    HPEN pen = ExtCreatePen(style, width, &lb, n, n ? &w[13] : NULL);
    free(packed);
    if (ht->objectHandle[ih]) DeleteObject(ht->objectHandle[ih]);
    ht->objectHandle[ih] = pen;
    return 1;
  }
  /* Wine's playback ignores EMR_MODIFYWORLDTRANSFORM with MWT_SET (4), which ModifyWorldTransform
     called directly carries out: played as the EMR_SETWORLDTRANSFORM it stands for. */
  if (r->iType == EMR_MODIFYWORLDTRANSFORM && r->nSize >= 36 && ((const DWORD*)r)[8] == 4) {
    EMRSETWORLDTRANSFORM set;
    set.emr.iType = EMR_SETWORLDTRANSFORM; set.emr.nSize = sizeof set;
    memcpy(&set.xform, (const char*)r + 8, sizeof set.xform);
    PlayEnhMetaFileRecord(dc, ht, (const ENHMETARECORD*)&set, nobj);
    return 1;
  }
  PlayEnhMetaFileRecord(dc, ht, r, nobj);
  return 1;
}

int main(int argc, char** argv){
  if (argc < 3) { fprintf(stderr,"usage: gdirender in.(emf|wmf) out.ppm [A|B]\n"); return 2; }
  int modeB = argc > 3 && argv[3][0]=='B';
  long n; unsigned char* d = slurp(argv[1], &n); if (!d) { fprintf(stderr,"cannot read\n"); return 2; }
  HENHMETAFILE emf = NULL; HMETAFILE wmf = NULL; int W=0,H=0; short bl=0,bt=0,bw=0,bh=0;
  if (n >= 88 && *(DWORD*)d == EMR_HEADER && ((ENHMETAHEADER*)d)->dSignature == ENHMETA_SIGNATURE) {
    ENHMETAHEADER* h=(ENHMETAHEADER*)d;
    if (h->szlDevice.cx<=0||h->szlDevice.cy<=0||h->szlMillimeters.cx<=0||h->szlMillimeters.cy<=0) { fprintf(stderr,"bad device size\n"); return 4; }
    double fw = fabs((double)h->rclFrame.right - h->rclFrame.left), fh = fabs((double)h->rclFrame.bottom - h->rclFrame.top);
    W = (int)lround(fw * ((double)h->szlDevice.cx / h->szlMillimeters.cx) / 100.0);
    H = (int)lround(fh * ((double)h->szlDevice.cy / h->szlMillimeters.cy) / 100.0);
    emf = SetEnhMetaFileBits(n, d);
  } else if (n >= 40 && *(DWORD*)d == 0x9AC6CDD7) {
    short l=*(short*)(d+6), t=*(short*)(d+8), r=*(short*)(d+10), b=*(short*)(d+12); WORD inch=*(WORD*)(d+14);
    if (!inch) { fprintf(stderr,"zero units per inch\n"); return 4; }
    bl=l; bt=t; bw=r-l; bh=b-t;
    W = (int)(((long long)abs(r-l) * 96 + inch/2) / inch); H = (int)(((long long)abs(b-t) * 96 + inch/2) / inch);
    if (modeB) {
      wmf = SetMetaFileBitsEx(n-22, d+22);
    } else {
      METAFILEPICT mfp = { MM_ANISOTROPIC, (LONG)((long long)(r-l)*2540/inch), (LONG)((long long)(b-t)*2540/inch), NULL };
      HDC ref = CreateCompatibleDC(NULL);
      emf = SetWinMetaFileBits(n-22, d+22, ref, &mfp);
      DeleteDC(ref);
    }
  } else { fprintf(stderr,"neither EMF nor placeable WMF\n"); return 3; }
  /* Pictures above 16 Mpixel are drawn into a rectangle scaled down to 4 Mpixel (same rule as the driver). */
  if (W>0 && H>0 && (double)W*H > 16e6) { double s = sqrt(4e6/((double)W*H)); int w2=(int)floor(W*s+0.5), h2=(int)floor(H*s+0.5); printf("scaled from %dx%d\n", W, H); W = w2<1?1:w2; H = h2<1?1:h2; }
  if ((!emf && !wmf) || W<=0 || H<=0 || W>70000 || H>70000) { fprintf(stderr,"GDI rejected the metafile or size out of range (W=%d H=%d)\n",W,H); return 4; }
  BITMAPINFO bi; memset(&bi,0,sizeof bi);
  bi.bmiHeader.biSize=sizeof(BITMAPINFOHEADER); bi.bmiHeader.biWidth=W; bi.bmiHeader.biHeight=-H; bi.bmiHeader.biPlanes=1; bi.bmiHeader.biBitCount=32; bi.bmiHeader.biCompression=BI_RGB;
  void* bits=NULL; HDC dc=CreateCompatibleDC(NULL); HBITMAP bmp=CreateDIBSection(dc,&bi,DIB_RGB_COLORS,&bits,NULL,0);
  if (!bmp) { fprintf(stderr,"no DIB section\n"); return 4; }
  SelectObject(dc,bmp);
  RECT rc={0,0,W,H}; FillRect(dc,&rc,(HBRUSH)GetStockObject(WHITE_BRUSH));
  BOOL ok;
  if (wmf) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, bl, bt, NULL); SetWindowExtEx(dc, bw, bh, NULL);
    SetViewportOrgEx(dc, 0, 0, NULL); SetViewportExtEx(dc, W, H, NULL);
    ok = PlayMetaFile(dc, wmf);
  } else {
    ok = EnumEnhMetaFile(dc, emf, play_one, NULL, &rc);
  }
  GdiFlush();
  FILE* o=fopen(argv[2],"wb"); fprintf(o,"P6\n%d %d\n255\n",W,H);
  for (long i=0;i<(long)W*H;i++){ unsigned char* p=(unsigned char*)bits+4*i; unsigned char c[3]={p[2],p[1],p[0]}; fwrite(c,1,3,o);} fclose(o);
  printf("%s: %dx%d play=%d\n", argv[1], W, H, ok);
  return 0;
}
